// The machine's own IPv4 addresses on its network interfaces.
#pragma once

#include <optional>
#include <string>

namespace vt::platform {

// The first interface that is up and not a loopback one with an IPv4 address, in dotted form;
// none when there is no such interface.
std::optional<std::string> first_lan_ipv4();

} // namespace vt::platform
