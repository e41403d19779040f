// How Trakt and SIMKL name what the user watches, next to the system's own video ids: a film's
// video id is its IMDb id ("tt0111161"), an episode's the show's IMDb id, the season and the
// episode joined by ":" ("tt0903747:1:2"). Plain functions without state, for any task.
#pragma once

#include "runtime/json.h"
#include "runtime/wall_clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::accounts::trakt {

struct VideoId {
    std::string imdb;
    std::optional<std::pair<std::int64_t, std::int64_t>> episode; // (season, episode)
    bool operator==(const VideoId&) const = default;
};

// One title or episode to send: the system's title type ("series" means a show, any other text
// a film) and its video id.
struct Item {
    std::string type;
    std::string id;
};

// None unless the first ":" piece begins with "tt"; the season and episode only when the second
// and third pieces both read as signed 64-bit decimals ("+1", "-2"; nothing trimmed).
std::optional<VideoId> parse_video_id(std::string_view id);

// {"movies": [film entries], "shows": [grouped show entries, then plain show entries]} for the
// services' sync endpoints; items without an IMDb id are left out. Never fails.
Json items_body(const std::vector<Item>& items);

// An RFC 3339 date-time in ms since 1970 UTC, or now when there is no text or it doesn't read.
std::int64_t time_ms_or_now(const std::optional<std::string>& text, std::int64_t now = wall_ms());

} // namespace vt::accounts::trakt
