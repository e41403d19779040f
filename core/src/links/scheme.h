// The "vantrel" link scheme: registered for the current user at every start, pointing at the
// program that is running, so the desktop opens links of that scheme with it.
#pragma once

#include <string>
#include <string_view>

namespace vt::platform {
class Protocol;
}

namespace vt::links {

// Registers the running program as the scheme's handler; silent when the program's path or the
// user's folders are unknown or a file cannot be written.
void register_link_protocol();
void register_link_protocol(const platform::Protocol& protocol, const std::string& program);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

} // namespace vt::links
