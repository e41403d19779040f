// The player's command line: "<mode> --config <launch.json> [--frames N]".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro_player::entry {

using Arguments = std::vector<std::string>; // the program path first

// The argument after the first one equal to `name`; none when it is missing or the last. Options
// match only whole arguments ("--config=a.json" is none).
std::optional<std::string> option_value(std::span<const std::string> arguments,
                                        std::string_view name);

// A headless frame count: an optional "+" and decimal digits up to 4294967295, nothing else.
std::optional<std::uint32_t> parse_frame_count(std::string_view text);

} // namespace vt::retro_player::entry
