// UTF-8 repair and Unicode white space for the retro formats (launch paths, option files, the
// player's log lines).
#pragma once

#include <string>
#include <string_view>

namespace vt::retro_common::text {

// Whether bytes are valid UTF-8 throughout.
bool valid_utf8(std::string_view bytes);

// A copy in which every maximal ill-formed sequence is replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// text without Unicode white space (White_Space: tab to carriage return, space, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at both ends / at its end.
std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);

} // namespace vt::retro_common::text
