// Where a video's intro, recap and credits lie: IntroDB by IMDb id, season and episode; for an
// episode without an intro there, AniSkip by the MyAnimeList id that the anime id mapping gives.
// Both answers are kept for the life of the process.
#pragma once

#include "http/client.h"
#include "runtime/json.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vt::skip {

// The two caches, each under its own mutex, held for one look-up or insert and never across a
// request. Never emptied.
struct Caches {
    std::mutex segments_lock;
    // "<imdb>:<season or 0>:<episode or 0>" → the answered list.
    std::map<std::string, Json> segment_cache; // guarded by segments_lock
    std::mutex mal_lock;
    // IMDb id → its MyAnimeList id, or none when the mapping knows none.
    std::map<std::string, std::optional<std::int64_t>> mal_id_cache; // guarded by mal_lock
};

// The list of {type, start, end, source}: IntroDB's intro, recap and credits, then the AniSkip
// types IntroDB lacked. Never fails; only ids that read "tt" and digits are asked about.
awaitable<Json> get_segments(http::Client client, std::shared_ptr<Caches> caches, std::string id,
                             std::optional<std::int32_t> season,
                             std::optional<std::int32_t> episode);

// An entry's (start, end) in seconds: "start_sec"/"end_sec" as numbers, else "start_ms"/"end_ms"
// divided by 1000.
std::optional<std::pair<double, double>> segment_times(const Json& entry);

// {type, start, end, source} when start is finite and not negative and end lies more than one
// second after it.
std::optional<Json> segment_json(std::string_view type, double start, double end,
                                 std::string_view source);

// One AniSkip result as a segment: "op"/"mixed-op" an intro, "ed"/"mixed-ed" credits, "recap".
std::optional<Json> aniskip_segment(const Json& result);
Json aniskip_segments(const Json& results);

} // namespace vt::skip
