#include "platform/lan_address.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vt::platform {

std::optional<std::string> first_lan_ipv4() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
    }
    ::freeifaddrs(list);
    return found;
}

// The interfaces are asked of the kernel one by one (ioctl, /proc/net/if_inet6) rather than
// through getifaddrs, whose netlink dump of every link with its statistics took several times as
// long.
namespace {

// The list's entry for the interface, made when first seen; none when it isn't up,
// multicast-capable and not a loopback one. An address label ("eth0:1") stands for its
// interface. fd is any socket, for the ioctls.
MulticastInterface* entry(std::vector<MulticastInterface>& list, int fd, std::string name) {
    name.resize(std::min(name.size(), name.find(':')));
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const MulticastInterface& m) { return m.name == name; });
    if (it != list.end()) return &*it;
    if (name.empty() || name.size() >= IFNAMSIZ) return nullptr;
    ifreq q{};
    std::memcpy(q.ifr_name, name.data(), name.size());
    if (::ioctl(fd, SIOCGIFFLAGS, &q) != 0 || !(q.ifr_flags & IFF_UP) ||
        !(q.ifr_flags & IFF_MULTICAST) || (q.ifr_flags & IFF_LOOPBACK) ||
        ::ioctl(fd, SIOCGIFINDEX, &q) != 0)
        return nullptr;
    list.push_back({std::move(name), unsigned(q.ifr_ifindex), {}, false});
    return &list.back();
}

} // namespace

std::vector<MulticastInterface> ipv4_multicast_interfaces() {
    std::vector<MulticastInterface> out;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return out;
    // Every IPv4 address with its interface: first the room the list needs, then the list.
    ifconf conf{};
    if (::ioctl(fd, SIOCGIFCONF, &conf) == 0 && conf.ifc_len > 0) {
        std::vector<ifreq> list(std::size_t(conf.ifc_len) / sizeof(ifreq) + 4);
        conf.ifc_len = int(list.size() * sizeof(ifreq));
        conf.ifc_req = list.data();
        if (::ioctl(fd, SIOCGIFCONF, &conf) == 0) {
            list.resize(std::size_t(conf.ifc_len) / sizeof(ifreq));
            for (const ifreq& r : list) {
                if (r.ifr_addr.sa_family != AF_INET) continue;
                MulticastInterface* i =
                    entry(out, fd, std::string(r.ifr_name, ::strnlen(r.ifr_name, IFNAMSIZ)));
                char text[INET_ADDRSTRLEN] = {};
                const auto* in = reinterpret_cast<const sockaddr_in*>(&r.ifr_addr);
                if (i && ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                    i->ipv4.emplace_back(text);
            }
        }
    }
    ::close(fd);
    return out;
}

void add_ipv6_multicast_interfaces(std::vector<MulticastInterface>& list) {
    // Every IPv6 address, a line each: address, index, prefix, scope, flags, interface name.
    // Without the file the machine has no IPv6.
    std::string lines;
    if (const int file = ::open("/proc/net/if_inet6", O_RDONLY | O_CLOEXEC); file >= 0) {
        char chunk[4096];
        for (ssize_t n; (n = ::read(file, chunk, sizeof chunk)) > 0;)
            lines.append(chunk, std::size_t(n));
        ::close(file);
    }
    const int fd = lines.empty() ? -1 : ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = std::min(lines.find('\n', at), lines.size());
        const std::string_view line(lines.data() + at, end - at);
        at = end + 1;
        const std::size_t name = line.find_last_of(' ');
        if (name == std::string_view::npos) continue;
        if (MulticastInterface* i = entry(list, fd, std::string(line.substr(name + 1))))
            i->ipv6 = true;
    }
    ::close(fd);
}

bool share_udp_port(int socket) {
    const int on = 1;
    return ::setsockopt(socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0;
}

} // namespace vt::platform
