// cast::discover finding 20 Cast receivers that python3-zeroconf registers in a second network
// namespace: the time from the start of the browse to each receiver's resolution. Floor, in the
// same run and the same namespace, interleaved round by round: python3-zeroconf's own browser
// (a fresh instance each round) resolving the same 20. Target: median and p95 of the
// per-receiver times ≤ 1.2× the floor's.
//
// Needs root (it makes the two namespaces). `mdns_browse [rounds]` runs the whole measurement;
// `mdns_browse once` (inside the core namespace, as the measurement runs itself) is one browse
// for callgrind: `valgrind --tool=callgrind --toggle-collect='*discover*' ...`.
#include "cast/discover.h"
#include "support/netns.h"
#include "support/zeroconf_peer.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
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

std::vector<double> floor_of(test::ZeroconfPeer& browser) {
    std::vector<double> times;
    const Json answer = browser.cmd(
        {{"op", "resolve_times"}, {"type", kType}, {"count", kReceivers}, {"timeout", 4}});
    for (const Json& t : answer.value("times", Json::array()))
        times.push_back(t.get<double>());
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
    test::ZeroconfPeer browser; // in this (the core's) namespace
    std::vector<double> mine, theirs;
    int missed_mine = 0, missed_theirs = 0;
    for (int r = 0; r < rounds; ++r) {
        // Alternate which goes first, so neither always meets the responders' rate limits.
        auto a = r % 2 == 0 ? ours() : floor_of(browser);
        auto b = r % 2 == 0 ? floor_of(browser) : ours();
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
    std::printf("zeroconf (floor)   median %7.2f ms  p95 %7.2f ms  missed %d\n", f50, f95,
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
