// What an add-on's free text says about a stream: its traits (size, resolution, language,
// HDR, Dolby Vision, remux, AV1, not cached, English dub), the words of a text, and the
// episode and year claims a text makes. Pure functions of their input; any thread.
#pragma once

#include "addons/resources.h"
#include "runtime/regex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::streams::ranking {

struct StreamTraits {
    std::optional<std::int64_t> size;        // bytes
    std::optional<std::uint32_t> resolution; // 2160, 1440, 1080, 720, 576, 480 or 360
    std::uint32_t language = 2; // 0 other languages only, 1 English among others, 2 English
    bool hdr = false;
    bool dolbyVision = false;
    bool remux = false;
    bool av1 = false;
    bool uncached = false;
    bool dub = false;
    bool operator==(const StreamTraits&) const = default;
};

// name, title, description and behaviorHints "filename", those present, joined by spaces;
// invalid UTF-8 comes out repaired.
std::string stream_text(const addons::Stream& stream);

// The maximal runs of letters and digits of the lower-cased text, in order, repeats kept.
std::vector<std::string> words(std::string_view text);
// The same runs as views into a text that is lower-cased already (text::lower's output).
std::vector<std::string_view> word_views(std::string_view lowered);

StreamTraits parse_stream(const addons::Stream& stream);
// The same over a stream text made already (stream_text of the same stream).
StreamTraits parse_stream(const addons::Stream& stream, std::string_view text);
StreamTraits parse_stream(const addons::Stream& stream, regex::Subject text);

// (season, episode) of every "S01E02" form, then of every "1x02" form.
std::vector<std::pair<std::int32_t, std::int32_t>> episode_pairs(std::string_view text);
std::vector<std::pair<std::int32_t, std::int32_t>> episode_pairs(regex::Subject text);
// The numbers of "- 07", "Ep.12", "E 3", "episode 4" forms.
std::vector<std::int32_t> episode_numbers(std::string_view text);
std::vector<std::int32_t> episode_numbers(regex::Subject text);
// Every year 1900-2099 that stands as a word.
std::vector<std::int32_t> years(std::string_view text);
std::vector<std::int32_t> years(regex::Subject text);

// Whether the text names a fansub group, an anime service or Japanese audio.
bool names_anime_group(std::string_view text);

} // namespace vt::streams::ranking
