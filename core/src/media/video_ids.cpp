/*
 * Reads season and episode numbers, and the kind of title, from the colons in a video id.
 */
#include "media/video_ids.h"

#include <charconv>

namespace vt::media {
namespace {

// A signed 32-bit decimal number with an optional sign, and nothing else.
std::optional<std::int32_t> read_i32(std::string_view s) {
    bool plus = s.starts_with('+');
    if (plus) s.remove_prefix(1);
    // from_chars accepts "-" but not "+", hence the strip above; without this test "+-5" would
    // read as -5.
    if (s.empty() || s.front() == '+' || (plus && s.front() == '-')) return std::nullopt;
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Refuses overflow and trailing characters such as "12a".
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

} // namespace

EpisodeNumbers episode_numbers(std::string_view video_id) {
    auto first = video_id.find(':');
    if (first == std::string_view::npos) return {};
    auto second = video_id.find(':', first + 1);
    // Exactly two colons are needed: "a:2:3" gives 2 and 3, "a:b:2:3" neither.
    if (second == std::string_view::npos ||
        video_id.find(':', second + 1) != std::string_view::npos)
        return {};
    return {read_i32(video_id.substr(first + 1, second - first - 1)),
            read_i32(video_id.substr(second + 1))};
}

std::string_view series_or_movie(std::string_view video_id) {
    return video_id.find(':') != std::string_view::npos ? "series" : "movie";
}

} // namespace vt::media
