// The UDP sockets of the responder and the browser: the multicast group and port, the shared
// port 5353, and joining the group on one interface. Asio's types stay in the .cpp files.
#pragma once

#include <boost/asio/ip/udp.hpp>

#include <cstdint>

namespace vt::mdns {

inline constexpr std::uint16_t kPort = 5353;

// Whether multicast DNS is switched off for this process (VANTREL_MDNS=off, as every test sets
// it that isn't in network namespaces of its own): no browse and no responder starts.
bool switched_off();

boost::asio::ip::udp::endpoint multicast_v4();
boost::asio::ip::udp::endpoint multicast_v6(unsigned interface_index);

// Opens the socket on 0.0.0.0:5353, shared with other responders (address and port reuse),
// multicast sent with a TTL of 255 and looped back to this machine.
bool open_shared_v4(boost::asio::ip::udp::socket& socket);
// Joins 224.0.0.251 on the interface that holds address and sends multicast through it.
bool join_v4(boost::asio::ip::udp::socket& socket, const boost::asio::ip::address_v4& address);

} // namespace vt::mdns
