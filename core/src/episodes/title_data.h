// The dated releases of one calendar title in the window: a series' episodes from its add-on
// metadata with Trakt's air times, a film's release dates by kind from Trakt for the user's
// country (the United States as the fallback).
#pragma once

#include "episodes/services.h"
#include "media/records.h"
#include "runtime/async.h"
#include "runtime/json.h"
#include "runtime/semaphore.h"
#include "runtime/time.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::addons {
struct LoadedAddon;
}

namespace vt::episodes {

struct Window {
    time::Day first;
    time::Day last;
    bool holds(time::Day d) const { return first <= d && d <= last; }
};

// A title's id with its entries, or nothing when no source answered. reached: some server
// answered the lookup, if only with a failure; a lookup that reached none says nothing can be
// reached (a series' add-ons that gave no meta count as none).
struct TitleAnswer {
    std::string id;
    std::optional<std::vector<Json>> entries;
    bool reached = false;
};

struct MovieRelease {
    std::string label;
    time::Day date;
    std::optional<std::string> note;
};

struct DatedEpisode {
    time::Day day;
    media::Video video;
};

using AirTimes = std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t>;

// Whether a title's entries need a request: a film without an IMDb id has none to ask for.
bool title_needs_lookup(const media::MetaPreview& title);

// Holds one permit of the build's semaphore from its start to its answer.
awaitable<TitleAnswer> calendar_title_entries(Services s, media::MetaPreview title,
                                              std::vector<addons::LoadedAddon> addons,
                                              Window window, bool refresh, async::Semaphore permits,
                                              async::CancelToken token);

// What a Trakt request got when it got no answer to use: a failure status, or no answer at all.
enum class TraktFailure { refused, unreachable };
// A Trakt path through the six-hour answer cache.
awaitable<tl::expected<Json, TraktFailure>> trakt_get(Services s, std::string path);

std::optional<MovieRelease> read_release(const Json& element);
std::vector<Json> movie_entries(const std::vector<MovieRelease>& releases, Window window,
                                const media::MetaPreview& title,
                                const std::optional<std::string>& fallback_country);
std::vector<DatedEpisode> dated_episodes(const std::vector<media::Video>& videos, Window window);
// The air times of one season's Trakt answer, added to times.
void read_air_times(const Json& answer, std::int32_t season, AirTimes& times);
std::vector<Json> episode_entries(const std::vector<DatedEpisode>& episodes, const AirTimes& times,
                                  const media::MetaPreview& title);

} // namespace vt::episodes
