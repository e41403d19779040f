// The machine's own IPv4 addresses on its network interfaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vt::platform {

// The first interface that is up and not a loopback one with an IPv4 address, in dotted form;
// none when there is no such interface.
std::optional<std::string> first_lan_ipv4();

// An interface that multicast DNS can use: up, multicast-capable and not a loopback one.
struct MulticastInterface {
    std::string name;
    unsigned index = 0;
    std::vector<std::string> ipv4; // dotted
    bool ipv6 = false;             // holds an IPv6 address (a link-local one counts)
};

// Every such interface that holds an IPv4 address, in the system's order, each with its
// addresses (and `ipv6` false).
std::vector<MulticastInterface> ipv4_multicast_interfaces();
// Marks those of the list that hold an IPv6 address and adds the ones that hold only IPv6
// addresses. Apart from the IPv4 ones, as it takes several times as long: a browse's first
// question waits only on those.
void add_ipv6_multicast_interfaces(std::vector<MulticastInterface>& list);

// Lets other sockets bind the same UDP port as this open socket (SO_REUSEPORT, so that a
// multicast DNS responder can share port 5353 with the system's); false when refused.
bool share_udp_port(int socket);

} // namespace vt::platform
