#include "companion/network.h"

#include "platform/computer_name.h"
#include "platform/lan_address.h"
#include "runtime/text.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cctype>

namespace vt::companion {

std::string computer_name() {
    return platform::computer_name().value_or("PC");
}

std::string service_name() {
    return "Vantrel on " + computer_name();
}

std::string host_label(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (std::isalnum(c) && c < 0x80) {
            out.push_back(text::ascii_lower(static_cast<char>(c)));
            continue;
        }
        // One "-" for the whole character: the UTF-8 continuation bytes after it go with it.
        while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80)
            ++i;
        out.push_back('-');
    }
    return out;
}

std::optional<std::string> lan_address() {
    namespace ip = boost::asio::ip;
    boost::asio::io_context io;
    ip::udp::socket socket(io);
    boost::system::error_code ec;
    socket.open(ip::udp::v4(), ec);
    if (!ec) socket.bind(ip::udp::endpoint(ip::address_v4::any(), 0), ec);
    // Any routable address serves: a UDP connect only picks the route and the local address.
    if (!ec) socket.connect(ip::udp::endpoint(ip::make_address_v4("192.0.2.1"), 80), ec);
    ip::udp::endpoint local;
    if (!ec) local = socket.local_endpoint(ec);
    socket.close(ec);
    if (!local.address().is_unspecified() && local.address().is_v4())
        return local.address().to_string();
    return platform::first_lan_ipv4();
}

} // namespace vt::companion
