// cast::discover finding 20 Cast receivers that python3-zeroconf registers in a second network
// namespace: the time from the start of the browse to each receiver's resolution. Floor, in the
// same run and the same namespace, interleaved round by round: the same browse done bare, one
// IPv4 multicast socket of its own on the core's address sending the type's PTR question (again
// at 1 s and 3 s, as ours asks) and reading the answers until every receiver's PTR, SRV, TXT and
// address have come, each receiver timed when its last record comes. The floor's question asks
// for a direct answer (the QU bit): asked without it, the responders hold their shared PTR
// answer back 20–120 ms as multicast DNS lets them, which ours is seen not to meet (its answers
// come within a few ms), so that floor would time the responders' delay rather than the browse.
// Before each browse the bench waits out the responders' one-second limit on sending a record
// again. (python3-zeroconf's own browser, the floor before, waits a random 20–120 ms before its
// first question and starts a whole instance each round: a fixed wait and work ours doesn't
// do.) Target: median and p95 of the per-receiver times ≤ 1.2× the floor's.
//
// Needs root (it makes the two namespaces). `mdns_browse [rounds]` runs the whole measurement;
// `mdns_browse once` (inside the core namespace, as the measurement runs itself) is one browse
// for callgrind: `valgrind --tool=callgrind --toggle-collect='*discover*' ...`.
#include "cast/discover.h"
#include "support/netns.h"
#include "support/zeroconf_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vt;
using namespace std::chrono_literals;
constexpr int kReceivers = 20;
constexpr char kType[] = "_googlecast._tcp.local.";

double at(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size())))];
}

bool register_receivers(test::ZeroconfPeer& tvs) {
    for (int i = 0; i < kReceivers; ++i) {
        const std::string n = std::to_string(i + 1);
        if (!tvs.add({kType,
                      "TV " + n,
                      "tv-" + n + ".local.",
                      8009,
                      {test::kNetnsPeerAddress},
                      {{"id", "tv-id-" + n}, {"fn", "TV " + n}, {"md", "Chromecast"}}}))
            return false;
    }
    return true;
}

// One browse: each receiver's resolution time in seconds, in order.
std::vector<double> ours() {
    std::vector<double> times;
    const auto start = std::chrono::steady_clock::now();
    cast::discover(4s, [&](const Json&) {
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });
    return times;
}

// A name at off, through compression pointers, in lower case; off moves past it. Empty on a
// fault.
std::string read_name(const std::uint8_t* p, std::size_t n, std::size_t& off) {
    std::string out;
    std::size_t at = off;
    bool jumped = false;
    for (int hops = 0; at < n;) {
        const std::uint8_t len = p[at];
        if (len == 0) {
            if (!jumped) off = at + 1;
            return out;
        }
        if ((len & 0xC0) == 0xC0) {
            if (at + 1 >= n || ++hops > 16) return {};
            if (!jumped) off = at + 2;
            jumped = true;
            at = std::size_t(len & 0x3F) << 8 | p[at + 1];
            continue;
        }
        if (at + 1 + len > n) return {};
        for (std::size_t i = at + 1; i < at + 1 + len; ++i)
            out += char(std::tolower(p[i]));
        out += '.';
        at += 1 + len;
    }
    return {};
}

// The bare browse: each receiver's resolution time in seconds, in order.
std::vector<double> floor_browse() {
    std::vector<double> times;
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const unsigned char hops = 255, loop = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(5353);
    ip_mreq group{};
    ::inet_pton(AF_INET, "224.0.0.251", &group.imr_multiaddr);
    ::inet_pton(AF_INET, test::kNetnsCoreAddress, &group.imr_interface);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &group.imr_interface,
                     sizeof group.imr_interface) != 0) {
        ::close(fd);
        return times;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5353);
    to.sin_addr = group.imr_multiaddr;
    // Header (one question), then the type's PTR question, class IN with the QU bit.
    std::string query(12, '\0');
    query[5] = 1;
    for (const char* label : {"_googlecast", "_tcp", "local"})
        query += char(std::strlen(label)) + std::string(label);
    query += std::string("\0\0\x0c\x80\x01", 5);
    const std::string type = "_googlecast._tcp.local.";
    struct Instance {
        bool txt = false, srv = false, done = false;
        std::string target;
    };
    std::map<std::string, Instance> instances;
    std::set<std::string> addressed;
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    std::size_t round = 0;
    std::uint8_t p[9000];
    while (int(times.size()) < kReceivers && elapsed() < 4s) {
        static constexpr std::array kRounds{0s, 1s, 3s};
        if (round < kRounds.size() && elapsed() >= kRounds[round]) {
            ::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
            ++round;
        }
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 10) <= 0) continue;
        const ssize_t got = ::recv(fd, p, sizeof p, 0);
        if (got < 12 || (p[2] & 0x80) == 0) continue; // not an answer
        const std::size_t n = std::size_t(got);
        std::size_t off = 12;
        bool fault = false;
        for (int q = 0; q < (p[4] << 8 | p[5]) && !fault; ++q) {
            fault = read_name(p, n, off).empty() && off < 12;
            off += 4;
        }
        const int records = (p[6] << 8 | p[7]) + (p[8] << 8 | p[9]) + (p[10] << 8 | p[11]);
        for (int r = 0; r < records && off + 10 <= n; ++r) {
            const std::string name = read_name(p, n, off);
            if (off + 10 > n) break;
            const int rtype = p[off] << 8 | p[off + 1];
            const std::size_t length = std::size_t(p[off + 8] << 8 | p[off + 9]);
            std::size_t data = off + 10;
            off = data + length;
            if (off > n) break;
            if (rtype == 12 && name == type) instances[read_name(p, n, data)];
            if (rtype == 16) instances[name].txt = true;
            if (rtype == 33 && length > 6) {
                data += 6;
                instances[name].srv = true;
                instances[name].target = read_name(p, n, data);
            }
            if (rtype == 1 && length == 4) addressed.insert(name);
        }
        for (auto& [name, i] : instances)
            if (!i.done && i.txt && i.srv && addressed.contains(i.target)) {
                i.done = true;
                times.push_back(std::chrono::duration<double>(elapsed()).count());
            }
    }
    ::close(fd);
    return times;
}

int inside(const test::Netns& ns, const std::string& mode, int rounds) {
    test::ZeroconfPeer tvs(ns.peer_argv({}));
    if (!register_receivers(tvs)) {
        std::fprintf(stderr, "mdns_browse: the receivers couldn't be registered\n");
        return 1;
    }
    if (mode == "once") {
        std::printf("%zu receivers\n", ours().size());
        return 0;
    }
    std::vector<double> mine, theirs;
    int missed_mine = 0, missed_theirs = 0;
    for (int r = 0; r < rounds; ++r) {
        // Alternate which goes first, and let a responder's one-second limit on sending a record
        // again pass before each browse, so neither meets the other's answers held back.
        const auto after_pause = [](auto browse) {
            std::this_thread::sleep_for(1200ms);
            return browse();
        };
        auto a = r % 2 == 0 ? after_pause(ours) : after_pause(floor_browse);
        auto b = r % 2 == 0 ? after_pause(floor_browse) : after_pause(ours);
        auto& m = r % 2 == 0 ? a : b;
        auto& t = r % 2 == 0 ? b : a;
        missed_mine += kReceivers - int(m.size());
        missed_theirs += kReceivers - int(t.size());
        mine.insert(mine.end(), m.begin(), m.end());
        theirs.insert(theirs.end(), t.begin(), t.end());
    }
    const double m50 = at(mine, 0.5) * 1000, m95 = at(mine, 0.95) * 1000;
    const double f50 = at(theirs, 0.5) * 1000, f95 = at(theirs, 0.95) * 1000;
    std::printf("%d rounds of %d receivers\n", rounds, kReceivers);
    std::printf("cast::discover     median %7.2f ms  p95 %7.2f ms  missed %d\n", m50, m95,
                missed_mine);
    std::printf("bare browse (floor) median %7.2f ms  p95 %7.2f ms  missed %d\n", f50, f95,
                missed_theirs);
    std::printf("ratio              median %5.2fx      p95 %5.2fx   (target <= 1.2x)\n",
                f50 > 0 ? m50 / f50 : 0, f95 > 0 ? m95 / f95 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int rounds = argc > 1 && mode != "once" ? std::max(1, std::atoi(argv[1])) : 10;
    if (auto ns = test::Netns::here()) return inside(*ns, mode, rounds);
    const auto ns = test::Netns::make();
    if (!ns) {
        std::fprintf(stderr, "mdns_browse: network namespaces can't be made here (not root?)\n");
        return 1;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    const int status = ns->run_self_in_core(args);
    ns->remove();
    return status;
}
