// 500 seek commands at random moments against the fake Cast receiver (Python's ssl, the test
// kit's): the time from "cast.control" to the SEEK frame read by the receiver. Floor, in the same
// run, interleaved seek by seek: the same SEEK message encoded and written bare on a link of the
// same kind (cast::Link, TLS to a second receiver of the same script) from the calling thread,
// timed to that receiver reading it. What ours adds is the command's road: the call, the
// session's wake-up out of its read wait and its turn. Targets: median ≤ 1.5× the floor, p95 ≤
// 2× (a command never waits for the session's read to time out).
//
// `cast_control [seeks]`; `cast_control calls N` runs N seeks with no receiver timing, for
// callgrind (`--toggle-collect='vt::cast::handle_control*'` for the caller's side).
#include "../core/tests/cast/receiver_rig.h"
#include "cast/framing.h"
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
    test::Receiver bare;
    const auto bare_address = cast::parse_address(bare.listen());
    auto link = cast::Link::open(*bare_address, "Bare TV");
    if (!link) {
        std::fprintf(stderr, "cast_control: %s\n", link.error().c_str());
        return 1;
    }
    const std::string before = loadavg();
    std::map<int, double> sent, sent_bare; // seek value → when it was asked for
    for (int i = 0; i < seeks; ++i) {
        const int value = 1000 + i;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random) / 2));
        sent[value] = monotonic_now();
        commands.control("seek", value);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random) / 2));
        sent_bare[value] = monotonic_now();
        const Json seek = {{"type", "SEEK"},
                           {"mediaSessionId", 5},
                           {"currentTime", double(value)},
                           {"requestId", i + 10}};
        if (const auto failed = (*link)->write(
                cast::encode_message("sender-0", "web-5", cast::ns::media, json::dump(seek)))) {
            std::fprintf(stderr, "cast_control: %s\n", failed->c_str());
            return 1;
        }
    }
    // Each SEEK's time from its asking to the receiver's read.
    const auto read_after = [](test::Receiver& receiver, const std::map<int, double>& asked) {
        std::vector<double> out;
        for (const Json& f : receiver.frames(0, 5)) {
            const Json payload = Json::parse(f.value("payload", ""), nullptr, false);
            if (!payload.is_object() || payload.value("type", "") != "SEEK") continue;
            const int value = static_cast<int>(payload.value("currentTime", 0.0));
            if (auto it = asked.find(value); it != asked.end())
                out.push_back(f.value("t", 0.0) - it->second);
        }
        return out;
    };
    const std::vector<double> latency = read_after(tv, sent);
    const std::vector<double> floor = read_after(bare, sent_bare);
    commands.control("stop");
    test::wait_cast("stopped", "Bench TV");
    const std::string after = loadavg();

    const double m50 = at(latency, 0.5) * 1000, m95 = at(latency, 0.95) * 1000;
    const double f50 = at(floor, 0.5) * 1000, f95 = at(floor, 0.95) * 1000;
    std::printf("%zu of %d seeks read by the receiver; %zu of %d bare writes\n", latency.size(),
                seeks, floor.size(), seeks);
    std::printf("cast.control to SEEK  median %8.3f ms  p95 %8.3f ms\n", m50, m95);
    std::printf("bare write to read    median %8.3f ms  p95 %8.3f ms\n", f50, f95);
    std::printf("ratio                 median %6.3fx      p95 %6.3fx   (targets <= 1.5x, <= 2x)\n",
                f50 > 0 ? m50 / f50 : 0, f95 > 0 ? m95 / f95 : 0);
    std::printf("load before: %s\nload after:  %s\n", before.c_str(), after.c_str());
    return 0;
}
