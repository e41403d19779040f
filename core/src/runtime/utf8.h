// UTF-8 copies of texts that cross the C interface.
#pragma once

#include <string>
#include <string_view>

namespace vt::utf8 {

// A copy of bytes in which every invalid UTF-8 sequence (each maximal ill-formed part) is
// replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// The same for a NUL-terminated text; a null pointer gives the empty text.
std::string lossy(const char* text);

} // namespace vt::utf8
