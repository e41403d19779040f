/*
 * Looks up option values and parses the frame count, returning nothing for unusable input so that
 * the caller decides what to do.
 */
#include "entry/arguments.h"

#include <algorithm>
#include <charconv>

namespace vt::retro_player::entry {

std::optional<std::string> option_value(std::span<const std::string> arguments,
                                        std::string_view name) {
    const auto at = std::find(arguments.begin(), arguments.end(), name);
    if (at == arguments.end() || at + 1 == arguments.end()) return std::nullopt;
    // Returned whatever it looks like, even another option's name.
    return *(at + 1);
}

std::optional<std::uint32_t> parse_frame_count(std::string_view text) {
    // Only one sign is removed, so "++5" fails the digit check.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t value = 0;
    const auto done = std::from_chars(text.data(), text.data() + text.size(), value);
    // Catches overflow: "4294967296" is all digits but doesn't fit.
    if (done.ec != std::errc() || done.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace vt::retro_player::entry
