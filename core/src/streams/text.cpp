/*
 * Gives the stream code one way each to lower-case a text, read a whole number and fetch a hint by
 * its key.
 */
#include "streams/text.h"

#include "dispatch/args.h"
#include "runtime/text.h"

#include <algorithm>
#include <charconv>

namespace vt::streams::text {

std::string lower(std::string_view s) {
    return vt::text::lower(s);
}

std::optional<std::int32_t> read_i32(std::string_view s) {
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Both tests are needed: "12x" reads as 12 without an error but stops early, while
    // "3000000000" is out of range.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<std::string> hint_text(const addons::Stream& stream, std::string_view key) {
    if (!stream.behaviorHints || !stream.behaviorHints->is_object()) return std::nullopt;
    return lenient::value_text(*stream.behaviorHints, key);
}

} // namespace vt::streams::text
