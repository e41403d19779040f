// The library syncs of Trakt and SIMKL, their 30-minute loops, and the pushes that tell the
// services what the user watches, marks and lists as it happens.
//
// A sync imports only: the services' watched films and episodes become finished progress, their
// watchlists library records; nothing is deleted on either side. A watched video is imported
// only when the profile has no progress for it or its progress is older than the service's
// watch, so a rewatch under way here survives every run. The first run after a sign-in (and
// every run after it while the account's "initialPending" stays set) sends the profile's
// finished videos to the history and its library to the watchlist; the flag goes once both
// pushes went through. Every push is fire-and-forget: one task per linked service, SIMKL's
// spawned first, nothing reported.
#pragma once

#include "accounts/trakt_items.h"
#include "accounts/trakt_simkl.h"
#include "media/records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::accounts {

// Set in an account from its sign-in until the initial pushes went through.
inline constexpr const char* kInitialPending = "initialPending";
// The wait between the end of one loop run and the next check.
inline constexpr auto kLibrarySyncPeriod = std::chrono::seconds(1800);

namespace trakt {

// A Trakt title ({ids {imdb}, title, year}) as a library entry: none without an IMDb id.
std::optional<media::MetaPreview> library_item_from_trakt(std::string_view type, const Json& value,
                                                          std::string_view artwork);

// One run for the current profile; quiet without an account or while another run is under way.
awaitable<void> sync(std::shared_ptr<Scrobblers> s, bool initial);
// A check at once, then kLibrarySyncPeriod after each run, until s->stop.
awaitable<void> background_loop(std::shared_ptr<Scrobblers> s);
// SIMKL's loop, then Trakt's, each once per Scrobblers.
void start_background_jobs(std::shared_ptr<Scrobblers> s);

// {"movie": {ids}} or {"show": {ids}, "episode": {season, number}}; none for an id that is no
// IMDb id, or a series id without season and episode.
std::optional<Json> scrobble_body(std::string_view type, std::string_view video_id);
// The percent rounded half away from zero to two decimals.
double scrobble_progress(double percent);

void scrobble(std::shared_ptr<Scrobblers> s, std::string_view action, std::string_view type,
              std::string_view video_id, double percent);
void push_history_add(std::shared_ptr<Scrobblers> s, std::string type, std::string id);
void push_history_remove(std::shared_ptr<Scrobblers> s, std::string type, std::string id);
// True adds to both watchlists; false removes from Trakt's (SIMKL has no removal).
void push_watchlist(std::shared_ptr<Scrobblers> s, std::string type, std::string id, bool add);
// The Trakt half: the items posted to path when the current profile has an account.
void push(std::shared_ptr<Scrobblers> s, std::string path, std::vector<Item> items);

} // namespace trakt

namespace simkl {

std::optional<media::MetaPreview> library_item_from_simkl(std::string_view type, const Json& value,
                                                          std::string_view artwork);
// {"movies": [...], "shows": [...]}, each entry {"to": "plantowatch", "ids": {"imdb"}}; the id
// cut at its first ":", entries without an IMDb id left out.
Json add_to_list_body(const std::vector<trakt::Item>& items);
// "&date_from=" and the RFC 3339 UTC time (whole seconds, "Z") of pulled_at less a minute;
// empty without pulled_at or when that moment is no four-digit-year date.
std::string date_suffix(std::optional<std::int64_t> pulled_at);

awaitable<void> sync(std::shared_ptr<Scrobblers> s, bool initial);
awaitable<void> background_loop(std::shared_ptr<Scrobblers> s);
void start_background_loop(std::shared_ptr<Scrobblers> s);

void scrobble(std::shared_ptr<Scrobblers> s, std::string_view action, std::string_view type,
              std::string_view video_id, double percent);
void push_history_add(std::shared_ptr<Scrobblers> s, const std::string& type,
                      const std::string& id);
void push_history_remove(std::shared_ptr<Scrobblers> s, const std::string& type,
                         const std::string& id);
void push_watchlist_add(std::shared_ptr<Scrobblers> s, const std::string& type,
                        const std::string& id);
// The SIMKL half of every push: the body posted to path when the current profile has an account.
void push(std::shared_ptr<Scrobblers> s, std::string path, Json body);

} // namespace simkl

} // namespace vt::accounts
