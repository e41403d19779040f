// Text helpers of the http module: blank tests over Unicode white space.
#pragma once

#include <string_view>

namespace vt::http {

// True when the UTF-8 text holds nothing but Unicode white space.
bool is_blank(std::string_view text);

} // namespace vt::http
