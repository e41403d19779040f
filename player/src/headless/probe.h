// The "headless" mode: runs one game without a window, sound, input or pipes and prints one JSON
// line of how fast and how exact the core is on this PC (exit 0), or {"ok":false,"error":…}
// (exit 1).
#pragma once

#include "base/launch.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro_player::headless {

inline constexpr std::uint32_t kDefaultFrames = 600;

int run(const retro_common::Launch& launch, std::uint32_t frames);
// Prints {"ok":false,"error":text}; 1.
int run_error(const std::string& text);
tl::expected<std::string, std::string> probe(const retro_common::Launch& launch,
                                             std::uint32_t frames);

// FNV-1a over whole values, each widened to 64 bits.
inline constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;
inline std::uint64_t fnv_fold(std::uint64_t hash, std::uint64_t value) {
    return (hash ^ value) * 0x100000001b3ull;
}

// VT_PEEK's text as an offset: leading "0x" removed repeatedly, then an optional "+" and 1 to 16
// hexadecimal digits.
std::optional<std::uint64_t> parse_peek(std::string_view text);

} // namespace vt::retro_player::headless
