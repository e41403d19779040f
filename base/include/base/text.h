// Text routines written once for every reader, the core's and the retro player's: Unicode white
// space (outside texts — add-on answers, command arguments, core and option files — may pad with
// any of it, not only ASCII spaces) and ASCII lower-casing for protocol words. The Unicode-aware
// lower-casing (ICU) is the core's own: runtime/text.h.
#pragma once

#include "base/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vt::text {

// Byte length of the white-space character that starts / ends text, 0 when there is none.
// White space is Unicode's White_Space: tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
std::size_t leading_space(std::string_view text);
std::size_t trailing_space(std::string_view text);

// text without white space at both ends / at its end.
std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);

// True when text is empty or only white space.
bool is_blank(std::string_view text);

// text with only A-Z lower-cased, for protocol words: schemes, header names, extensions, hosts,
// hashes; as a copy, in place, and of one character. The only ASCII lower-casing in the program:
// std::tolower would follow the process's locale.
std::string ascii_lower(std::string_view text);
void ascii_lower_in_place(std::string& text);
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when c is an ASCII letter or digit (A-Z, a-z, 0-9); takes a byte or a code point, so
// neither a negative char nor a code point above 0x7F passes. std::isalnum would follow the
// process's locale.
constexpr bool is_ascii_alnum(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// True when a and b are equal with A-Z and a-z taken as the same.
bool iequals(std::string_view a, std::string_view b);

} // namespace vt::text

// The names the retro formats' readers and the player call these by.
namespace vt::retro_common::text {
using namespace vt::text;
inline bool valid_utf8(std::string_view bytes) {
    return utf8::valid(bytes);
}
inline std::string lossy_utf8(std::string_view bytes) {
    return utf8::lossy(bytes);
}
} // namespace vt::retro_common::text
