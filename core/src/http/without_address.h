// A transport failure's text for the user.
#pragma once

#include <string>
#include <string_view>

namespace vt::http {

// text with every http(s) address in it replaced by "the service" (an address may carry a key in
// its path or query), then redacted.
std::string without_address(std::string_view text);

} // namespace vt::http
