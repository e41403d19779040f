// Small text rules the stream modules share: full Unicode lower-casing, locale-free number
// reading and the behaviour-hint texts.
#pragma once

#include "addons/resources.h"
#include "runtime/regex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::streams::text {

// Full Unicode lower-case mapping (ASCII texts take a short road with the same result).
std::string lower(std::string_view s);

// An optional "-" and ASCII digits only, filling a signed 32-bit integer.
std::optional<std::int32_t> read_i32(std::string_view s);

// behaviorHints[key] read as text (a string as it is, a number in decimal, a bool as
// true/false); none when the hints or the key are missing or the value is blank.
std::optional<std::string> hint_text(const addons::Stream& stream, std::string_view key);

// Runs f with text as a search subject, repairing a copy first when it is not valid UTF-8.
template <class F> auto with_subject(std::string_view text, F&& f) {
    if (auto s = regex::Subject::checked(text)) return f(*s);
    std::string copy(text);
    return f(regex::Subject::of(copy));
}

} // namespace vt::streams::text
