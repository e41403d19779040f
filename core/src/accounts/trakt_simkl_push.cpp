// The pushes (scrobbles, history and watchlist changes) and the start of the two sync loops.
#include "accounts/simkl.h"
#include "accounts/trakt.h"
#include "accounts/trakt_simkl_sync.h"

#include <cmath>

namespace vt::accounts {
namespace {

using Shared = std::shared_ptr<Scrobblers>;

// Both services' scrobbles share this body; an id that scrobble_body turns down comes back as
// none, and the caller then sends nothing.
std::optional<Json> progress_body(std::string_view type, std::string_view video_id,
                                  double percent) {
    auto body = trakt::scrobble_body(type, video_id);
    if (body) (*body)["progress"] = trakt::scrobble_progress(percent);
    return body;
}

// Starts the loop once: the flag is tested and set under the record's lock.
template <class Loop> void start_once(RuntimeCell& cell, Loop loop) {
    // exchange returns the old flag: the first call gets false and spawns, later ones get true and
    // don't. The spawn waits until the record's lock is released.
    const bool first = change_runtime(
        cell, [](ScrobblerRuntime& r) { return !std::exchange(r.loopStarted, true); });
    if (first) async::spawn(std::move(loop));
}

} // namespace

namespace trakt {

std::optional<Json> scrobble_body(std::string_view type, std::string_view video_id) {
    auto id = parse_video_id(video_id);
    if (!id) return std::nullopt;
    Json ids = Json::object();
    ids["imdb"] = id->imdb;
    Json body = Json::object();
    // Every type but "series" is sent as a movie, and a season and episode in its id are then
    // ignored.
    if (type != "series") {
        body["movie"] = Json{{"ids", std::move(ids)}};
        return body;
    }
    // A show can't be scrobbled as a whole. An id parsed to the pair (2, 5) goes out as season 2,
    // number 5.
    if (!id->episode) return std::nullopt;
    body["show"] = Json{{"ids", std::move(ids)}};
    Json episode = Json::object();
    episode["season"] = id->episode->first;
    episode["number"] = id->episode->second;
    body["episode"] = std::move(episode);
    return body;
}

double scrobble_progress(double percent) {
    // 45.678 becomes 4567.8, rounds to 4568 and gives 45.68. The range is left to the caller.
    return std::round(percent * 100.0) / 100.0;
}

void scrobble(Shared s, std::string_view action, std::string_view type, std::string_view video_id,
              double percent) {
    // SIMKL comes before Trakt's account check, so a profile linked to SIMKL alone is still
    // served.
    simkl::scrobble(s, action, type, video_id, percent);
    auto body = progress_body(type, video_id, percent);
    if (!body) return;
    // The profile is fixed now, so a switch before the task runs doesn't move this scrobble to
    // another profile. The account loaded below only decides whether to spawn; the task gets the
    // profile id.
    std::string profile = s->settings.current_profile();
    if (!load_account(*s, profile)) return;
    // The task can outlive this call, so it owns its strings; action is a view and would dangle if
    // captured as it is.
    async::spawn([profile = std::move(profile), body = std::move(*body), s,
                  action = std::string(action)](async::CancelToken) {
        return scrobble_task(profile, body, s, action);
    });
}

void push(Shared s, std::string path, std::vector<Item> items) {
    std::string profile = s->settings.current_profile();
    if (!load_account(*s, profile) || items.empty()) return;
    async::spawn([profile = std::move(profile), items = std::move(items), s,
                  path = std::move(path)](async::CancelToken) {
        return post_items_task(profile, items, s, path);
    });
}

void push_history_add(Shared s, std::string type, std::string id) {
    // Must come first: SIMKL's push reads type and id by reference, and the next line moves both
    // away. The removal and the watchlist push keep the same order.
    simkl::push_history_add(s, type, id);
    push(std::move(s), "/sync/history", {{std::move(type), std::move(id)}});
}

void push_history_remove(Shared s, std::string type, std::string id) {
    simkl::push_history_remove(s, type, id);
    push(std::move(s), "/sync/history/remove", {{std::move(type), std::move(id)}});
}

void push_watchlist(Shared s, std::string type, std::string id, bool add) {
    if (add) simkl::push_watchlist_add(s, type, id);
    push(std::move(s), add ? "/sync/watchlist" : "/sync/watchlist/remove",
         {{std::move(type), std::move(id)}});
}

// The same shape as the other account loops: a check, then the period after it, until stop.
awaitable<void> background_loop(Shared s) {
    bool more = true;
    while (more) {
        // The account is looked up in each round, so a loop started before any sign-in picks up a
        // later one, and a profile switch too. The sync is awaited before the wait starts: after a
        // run of 2 minutes, the next check comes 32 minutes after that run began.
        if (load_account(*s, s->settings.current_profile())) co_await sync(s, false);
        more = co_await async::sleep_for(kLibrarySyncPeriod, s->stop);
    }
}

void start_background_jobs(Shared s) {
    // Each loop has its flag in its own service's record, so a repeated call, or an earlier direct
    // start of SIMKL's loop, adds no second one.
    simkl::start_background_loop(s);
    start_once(s->trakt, [s](async::CancelToken) { return background_loop(s); });
}

} // namespace trakt

namespace simkl {

void scrobble(Shared s, std::string_view action, std::string_view type, std::string_view video_id,
              double percent) {
    auto body = progress_body(type, video_id, percent);
    if (!body) return;
    // Any action other than "start" and "pause" is posted as a stop, whereas Trakt's task receives
    // the action text unchanged.
    const char* path = action == "start"   ? "/scrobble/start"
                       : action == "pause" ? "/scrobble/pause"
                                           : "/scrobble/stop";
    push(std::move(s), path, std::move(*body));
}

void push(Shared s, std::string path, Json body) {
    std::string profile = s->settings.current_profile();
    // Checked apart from Trakt's account, so either service can be linked without the other.
    if (!load_account(*s, profile)) return;
    async::spawn([profile = std::move(profile), body = std::move(body), s, path = std::move(path)](
                     async::CancelToken) { return post_task(profile, body, s, path); });
}

void push_history_add(Shared s, const std::string& type, const std::string& id) {
    // SIMKL's history takes the same body as Trakt's, here with a single item; only the watchlist
    // needs the separate shape of add_to_list_body.
    push(std::move(s), "/sync/history", trakt::items_body({{type, id}}));
}

void push_history_remove(Shared s, const std::string& type, const std::string& id) {
    push(std::move(s), "/sync/history/remove", trakt::items_body({{type, id}}));
}

void push_watchlist_add(Shared s, const std::string& type, const std::string& id) {
    push(std::move(s), "/sync/add-to-list", add_to_list_body({{type, id}}));
}

// The same shape as the other account loops: a check, then the period after it, until stop.
awaitable<void> background_loop(Shared s) {
    bool more = true;
    while (more) {
        // Runs as its own task beside Trakt's loop, so a long sync of one service doesn't delay
        // the other's next check.
        if (load_account(*s, s->settings.current_profile())) co_await sync(s, false);
        more = co_await async::sleep_for(kLibrarySyncPeriod, s->stop);
    }
}

void start_background_loop(Shared s) {
    start_once(s->simkl, [s](async::CancelToken) { return background_loop(s); });
}

} // namespace simkl

} // namespace vt::accounts
