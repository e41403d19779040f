// UTF-8 copies of texts that cross the C interface.
#pragma once

#include <string>
#include <string_view>

namespace vt::utf8 {

// A copy of bytes in which every invalid UTF-8 sequence (each maximal ill-formed part) is
// replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// Whether bytes are valid UTF-8 throughout.
bool valid(std::string_view bytes);

// The first max_chars characters of text (all of it when shorter), cut where a character
// begins, so no sequence is split.
std::string_view first_chars(std::string_view text, std::size_t max_chars);

// The last max_chars characters of text (all of it when shorter), cut where a character begins.
std::string_view last_chars(std::string_view text, std::size_t max_chars);

// How many characters (code points) text holds: the bytes that begin a sequence.
std::size_t count_chars(std::string_view text);

// lossy for a NUL-terminated text; a null pointer gives the empty text.
std::string lossy(const char* text);

} // namespace vt::utf8
