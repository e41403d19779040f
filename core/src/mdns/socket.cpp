/*
 * Sets up UDP sockets for multicast DNS and builds the group endpoints. open_shared_v4 comes
 * first, since join_v4 needs a socket that is already open; both report failure by returning
 * false.
 */
#include "mdns/socket.h"

#include "platform/descriptors.h"
#include "platform/lan_address.h"

#include <boost/asio/ip/multicast.hpp>

#include <cstdlib>
#include <string_view>

namespace vt::mdns {
namespace asio = boost::asio;
using asio::ip::udp;

bool switched_off() {
    const char* mdns = std::getenv("VANTREL_MDNS");
    // Unset or any other text, "OFF" included, leaves it on.
    return mdns && std::string_view(mdns) == "off";
}

udp::endpoint multicast_v4() {
    return {asio::ip::make_address_v4("224.0.0.251"), kPort};
}

udp::endpoint multicast_v6(unsigned interface_index) {
    asio::ip::address_v6 group = asio::ip::make_address_v6("ff02::fb");
    // ff02::fb is link-local, so only the scope id says which interface it means.
    group.scope_id(interface_index);
    return {group, kPort};
}

bool open_shared_v4(udp::socket& socket) {
    boost::system::error_code ec;
    socket.open(udp::v4(), ec);
    if (ec) return false;
    platform::close_on_exec(socket.native_handle());
    // Both reuse options must precede bind, which otherwise fails when another responder holds the
    // port.
    socket.set_option(asio::socket_base::reuse_address(true), ec);
    platform::share_udp_port(socket.native_handle());
    socket.set_option(asio::ip::multicast::hops(255), ec);
    socket.set_option(asio::ip::multicast::enable_loopback(true), ec);
    socket.bind(udp::endpoint(asio::ip::address_v4::any(), kPort), ec);
    if (ec) {
        socket.close(ec);
        return false;
    }
    return true;
}

bool join_v4(udp::socket& socket, const asio::ip::address_v4& address) {
    boost::system::error_code ec;
    socket.set_option(
        asio::ip::multicast::join_group(asio::ip::make_address_v4("224.0.0.251"), address), ec);
    if (ec) return false;
    // Joining governs only what is received; the interface for sending is a separate option.
    socket.set_option(asio::ip::multicast::outbound_interface(address), ec);
    return !ec;
}

} // namespace vt::mdns
