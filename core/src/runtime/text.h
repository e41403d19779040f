// Text routines written once for every reader: Unicode white space (outside texts — add-on
// answers, command arguments, web replies — may pad with any of it, not only ASCII spaces) and
// lower-casing, Unicode-aware for titles and names, ASCII-only for protocol words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vt::text {

// Byte length of the white-space character that starts / ends text, 0 when there is none.
std::size_t leading_space(std::string_view text);
std::size_t trailing_space(std::string_view text);

// text without Unicode white space at both ends.
std::string_view trim(std::string_view text);

// True when text is empty or only white space.
bool is_blank(std::string_view text);

// text lower-cased by Unicode's root-locale rules (ICU), for titles, names and searches.
std::string lower(std::string_view text);

// text with only A-Z lower-cased, for protocol words: schemes, header names, extensions, hosts,
// hashes; as a copy, in place, and of one character. The only ASCII lower-casing in the core:
// std::tolower would follow the process's locale.
std::string ascii_lower(std::string_view text);
void ascii_lower_in_place(std::string& text);
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when a and b are equal with A-Z and a-z taken as the same.
bool iequals(std::string_view a, std::string_view b);

} // namespace vt::text
