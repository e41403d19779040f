// 500 seek commands at random moments against the fake Cast receiver (Python's ssl, the test
// kit's): the time from "cast.control" to the SEEK frame read by the receiver. Floor, in the same
// run: how long one idle 250 ms read wait of a link of the same kind (cast::Link, TLS to a
// second receiver of the same script) takes to return. Targets: median ≤ 0.6× the floor, p95 ≤
// 1.1× (a command never waits longer than one read).
//
// `cast_control [seeks]`; `cast_control calls N` runs N seeks with no receiver timing, for
// callgrind (`--toggle-collect='vt::cast::handle_control*'` for the caller's side).
#include "../core/tests/cast/receiver_rig.h"
#include "cast/link.h"
#include "cast/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vt;
using namespace std::chrono_literals;

double monotonic_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double at(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size())))];
}

std::string loadavg() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

// A session to the receiver, playing.
bool cast_to(test::Receiver& tv, test::CastCommands& commands) {
    const std::string address = tv.listen();
    const std::string playing =
        R"({"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":5,"playerState":"PLAYING","currentTime":10,"media":{"duration":7200}}]})";
    tv.set_auto({{"launch", test::with_media_app()},
                 {"load", Json::array({playing})},
                 {"poll", playing},
                 {"pong", true}});
    commands.start(address, {{"device", "Bench TV"}});
    return !test::wait_cast("playing", "Bench TV").is_null();
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int seeks = mode == "calls" ? (argc > 2 ? std::atoi(argv[2]) : 50)
                                      : (argc > 1 ? std::max(1, std::atoi(argv[1])) : 500);
    test::cast_capture();
    test::Receiver tv;
    test::CastCommands commands;
    if (!cast_to(tv, commands)) {
        std::fprintf(stderr, "cast_control: the session didn't start playing\n");
        return 1;
    }
    std::mt19937 random(78);
    std::uniform_int_distribution<int> pause_ms(0, 400);
    if (mode == "calls") {
        for (int i = 0; i < seeks; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
            commands.control("seek", 1000 + i);
        }
        commands.control("stop");
        test::wait_cast("stopped", "Bench TV");
        return 0;
    }

    // The floor's link: the same TLS link to a second receiver that says nothing.
    test::Receiver idle;
    const auto idle_address = cast::parse_address(idle.listen());
    auto link = cast::Link::open(*idle_address, "Idle TV");
    if (!link) {
        std::fprintf(stderr, "cast_control: %s\n", link.error().c_str());
        return 1;
    }
    const std::string before = loadavg();
    std::map<int, double> sent; // seek value → when "cast.control" was called
    std::vector<double> floor;
    std::string scratch;
    for (int i = 0; i < seeks; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
        const int value = 1000 + i;
        sent[value] = monotonic_now();
        commands.control("seek", value);
        // Every fifth seek, one idle wait of the floor's link.
        if (i % 5 == 4) {
            const double start = monotonic_now();
            (*link)->wait(250ms, scratch);
            floor.push_back(monotonic_now() - start);
        }
    }
    std::vector<double> latency;
    const Json frames = tv.frames(0, 5);
    for (const Json& f : frames) {
        const Json payload = Json::parse(f.value("payload", ""), nullptr, false);
        if (!payload.is_object() || payload.value("type", "") != "SEEK") continue;
        const int value = static_cast<int>(payload.value("currentTime", 0.0));
        if (auto it = sent.find(value); it != sent.end())
            latency.push_back(f.value("t", 0.0) - it->second);
    }
    commands.control("stop");
    test::wait_cast("stopped", "Bench TV");
    const std::string after = loadavg();

    const double m50 = at(latency, 0.5) * 1000, m95 = at(latency, 0.95) * 1000;
    const double f50 = at(floor, 0.5) * 1000, f95 = at(floor, 0.95) * 1000;
    std::printf("%zu of %d seeks read by the receiver; %zu idle waits\n", latency.size(), seeks,
                floor.size());
    std::printf("cast.control to SEEK  median %8.3f ms  p95 %8.3f ms\n", m50, m95);
    std::printf("idle 250 ms wait      median %8.3f ms  p95 %8.3f ms\n", f50, f95);
    std::printf(
        "ratio                 median %6.3fx      p95 %6.3fx   (targets <= 0.6x, <= 1.1x)\n",
        f50 > 0 ? m50 / f50 : 0, f95 > 0 ? m95 / f95 : 0);
    std::printf("load before: %s\nload after:  %s\n", before.c_str(), after.c_str());
    return 0;
}
