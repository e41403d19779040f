// The retro codec against nlohmann on the same bytes: 100,000 event lines of every tag through
// read_event against nlohmann::json::parse of each line; 100,000 commands of every tag through
// write_command against dump of the same objects; a 64 KiB launch file (2,000 settings) through
// parse_launch against nlohmann::json::parse of the file. Median of 5 runs each; targets: reading
// at most 1.2 times the floor, writing at most 1.0 times.
#include "base/launch.h"
#include "base/messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using vt::retro_common::Command;
using vt::retro_common::Event;
using vt::retro_common::read_event;
using vt::retro_common::write_command;
using Clock = std::chrono::steady_clock;

// Odd, so the middle of the sorted times is a real measurement: index 5 / 2 = 2 is the third of
// five.
constexpr int kRuns = 5;
// The labels passed to report() spell this count out as text, so change them together with it.
constexpr int kMessages = 100'000;

// Calls fn kRuns times and returns the middle wall time in milliseconds. There is no untimed
// warm-up: a slow first call is one of the five samples, and the median keeps it from deciding the
// figure.
double median_ms(const std::function<void()>& fn) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto t = Clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Cycles through the eight event kinds by i % 8, so 100,000 messages hold 12,500 of each. Slots
// use n % 10 to stay one digit long, which keeps line lengths steady.
Event event_of(int i) {
    const auto n = static_cast<std::uint32_t>(i);
    switch (i % 8) {
    case 0:
        return {Event::Started{"Snes9x", 60.0988138974405, 32040.5, 256, 224}};
    case 1:
        return {Event::Paused{"/home/user/.local/share/Vantrel/retro/paused.png",
                              i % 2 == 0,
                              {"Disc 1", "Disc 2"},
                              1}};
    case 2:
        return {Event::Resumed{}};
    case 3:
        return {Event::StateSaved{n % 10, true}};
    case 4:
        return {Event::StateLoaded{n % 10, false}};
    case 5:
        return {Event::Toast{"Saved to slot " + std::to_string(n % 10)}};
    case 6:
        return {Event::Error{"The core couldn't load the game (os error 2)"}};
    default:
        return {Event::Ended{"quit"}};
    }
}

// Cycles through twelve command kinds. 100,000 is 12 * 8,333 + 4, so the first four cases come up
// once more than the rest.
Command command_of(int i) {
    const auto n = static_cast<std::uint32_t>(i);
    switch (i % 12) {
    case 0:
        return {Command::Pause{}};
    case 1:
        return {Command::PauseShown{}};
    case 2:
        return {Command::Resume{}};
    case 3:
        return {Command::SaveSlot{n % 10}};
    case 4:
        return {Command::LoadSlot{n % 10}};
    case 5:
        return {Command::Quit{}};
    case 6:
        return {Command::FastForward{i % 2 == 0}};
    case 7:
        return {Command::Stats{true}};
    case 8:
        return {Command::Disc{1}};
    case 9:
        return {Command::Settings{{{"audio_latency", "64"}, {"video_vsync", "true"}},
                                  "/home/user/shaders/crt.slangp"}};
    case 10:
        return {Command::CoreOption{"snes9x_region", "PAL"}};
    default:
        return {Command::Cheats{}};
    }
}

// The same command as an nlohmann object, "t" first.
nlohmann::ordered_json json_of(const Command& command) {
    // Parsing our own output gives the floor the same content to write. ordered_json keeps the
    // keys in the order read, where plain json would sort them.
    return nlohmann::ordered_json::parse(vt::retro_common::write_command(command));
}

std::string launch_file() {
    vt::retro_common::Launch l;
    l.rom = "/home/user/Games/SNES/Super Game (USA).sfc";
    l.core = "/usr/lib/x86_64-linux-gnu/libretro/snes9x_libretro.so";
    l.title = "Super Game";
    l.infoDir = l.systemDir = l.saveDir = l.stateDir = l.logDir = "/home/user/.local/share/r";
    l.screenshot = "/home/user/.local/share/r/paused.png";
    l.vantrelPid = 4242;
    // 2,000 entries of 32 bytes each in the indented file: 64 KiB with the rest.
    char key[16], value[16];
    for (int i = 0; i < 2000; ++i) {
        // Four padded digits make 2,000 distinct keys of equal length: 11 characters and the
        // terminator fit in 16 bytes.
        std::snprintf(key, sizeof key, "setting%04d", i);
        // Padding holds the value at nine characters: i = 1999 gives 13993, written as 0013993.5.
        std::snprintf(value, sizeof value, "%07d.5", i * 7);
        l.settings[key] = value;
    }
    return vt::retro_common::write_launch_pretty(l);
}

void report(const char* what, double ours, double floor, double target) {
    // The verdict uses the unrounded ratio, so 1.204 against a target of 1.2 prints as 1.20 and
    // still says MISSED.
    std::printf("%-40s ours %9.2f ms  floor %9.2f ms  ratio %.2f (target <= %.1f) %s\n", what, ours,
                floor, ours / floor, target, ours / floor <= target ? "met" : "MISSED");
}

} // namespace

int main() {
    std::vector<std::string> events;
    for (int i = 0; i < kMessages; ++i) {
        std::string line = vt::retro_common::write_event(event_of(i));
        // Drops the last character write_event produced, before timing, so both readers get the
        // same shortened text.
        line.pop_back();
        events.push_back(std::move(line));
    }
    // Collects a number from each result so that the work has a visible use and can't be optimised
    // away. Its value has no meaning of its own.
    std::size_t sink = 0;
    const double read_ours = median_ms([&] {
        for (const auto& line : events)
            sink += read_event(line)->value.index();
    });
    // The parsed tree is a temporary, so freeing it is part of the floor's time.
    const double read_floor = median_ms([&] {
        for (const auto& line : events)
            sink += nlohmann::json::parse(line).size();
    });
    report("read_event, 100,000 lines", read_ours, read_floor, 1.2);

    std::vector<Command> commands;
    // Built ahead of the timing, so the floor measures dump() alone and not the making of the
    // objects.
    std::vector<nlohmann::ordered_json> objects;
    for (int i = 0; i < kMessages; ++i) {
        commands.push_back(command_of(i));
        objects.push_back(json_of(commands.back()));
    }
    const double write_ours = median_ms([&] {
        for (const auto& c : commands)
            sink += write_command(c).size();
    });
    const double write_floor = median_ms([&] {
        for (const auto& j : objects)
            sink += j.dump().size();
    });
    report("write_command, 100,000 commands", write_ours, write_floor, 1.0);

    const std::string file = launch_file();
    // Twenty reads make one sample, so the printed milliseconds are for twenty parses; the ratio
    // is unaffected because the floor does the same.
    const double launch_ours = median_ms([&] {
        for (int i = 0; i < 20; ++i)
            sink += vt::retro_common::parse_launch(file)->settings.size();
    });
    const double launch_floor = median_ms([&] {
        for (int i = 0; i < 20; ++i)
            sink += nlohmann::json::parse(file).size();
    });
    std::printf("(launch file: %zu bytes, 2,000 settings, 20 reads a run)\n", file.size());
    report("parse_launch, 64 KiB file", launch_ours, launch_floor, 1.2);
    // Reads sink at the end, which keeps the sums live. A missed target shows only in the printed
    // text and does not change the exit status.
    return sink == 0;
}
