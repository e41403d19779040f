// A series' episodes in viewing order, the episode after a given one, and the reading of a
// video's release text: the rules "episodes.next", the upcoming list and the calendar share.
#pragma once

#include "media/records.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vt::episodes {

// The videos with a season of 1 or more (specials and season-less videos are no episodes),
// stably ordered by season, then by episode number (compare_episodes).
std::vector<const media::Video*> episode_list(const media::Meta& meta);

// The episode that follows the first episode whose id is video_id; none when the video is no
// episode or the last one.
const media::Video* following_episode(const media::Meta& meta, std::string_view video_id);

// A release text as an instant (ms since 1970): an RFC 3339 date-time with its offset, else
// local midnight of its leading "%Y-%m-%d" date; none for no text, blank text or neither.
std::optional<std::int64_t> parse_release(const std::optional<std::string>& text);

// The next episode for "episodes.next": the following one unless its release lies after now.
const media::Video* next_episode(const media::Meta& meta, std::string_view video_id,
                                 std::int64_t now_ms);

} // namespace vt::episodes
