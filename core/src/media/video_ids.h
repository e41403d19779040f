// What a video id "<id>:<season>:<episode>" tells about its title.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vt::media {

// Season and episode of a video id "<id>:<season>:<episode>"; neither for any other shape.
struct EpisodeNumbers {
    std::optional<std::int32_t> season;
    std::optional<std::int32_t> episode;
};
EpisodeNumbers episode_numbers(std::string_view video_id);

// "series" for a video id holding ":", "movie" otherwise.
std::string_view series_or_movie(std::string_view video_id);

} // namespace vt::media
