// Unicode white space, written once for every reader: outside texts (add-on answers, command
// arguments, web replies) may pad with any of it, not only ASCII spaces.
#pragma once

#include <cstddef>
#include <string_view>

namespace vt::text {

// Byte length of the white-space character that starts / ends text, 0 when there is none.
std::size_t leading_space(std::string_view text);
std::size_t trailing_space(std::string_view text);

// text without Unicode white space at both ends.
std::string_view trim(std::string_view text);

// True when text is empty or only white space.
bool is_blank(std::string_view text);

} // namespace vt::text
