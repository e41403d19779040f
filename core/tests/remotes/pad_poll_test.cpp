// The pad thread's turns on a fake pad and a virtual clock: each case sets the pad at given
// times, runs the turns with the sleeps they ask for, and lists what was posted and when.
#include "dispatch/bridge.h"
#include "remotes/pad_poll.h"
#include "support/capture.h"

#include "foreground_fake.h"
#include "pads_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vt::remotes {
namespace {

using namespace std::chrono_literals;
using platform::PadState;
namespace bit = platform::pad_button;

PadState buttons(std::uint16_t b) {
    return PadState{.buttons = b};
}
// Scales a push from -1 to 1 to the signed 16-bit range of the raw axes. 0.5 becomes 16384 and -1
// becomes -32768, but 1 would give 32768, one more than the type holds, so the clamp makes it
// 32767. Without the clamp the cast would turn a full push into a full push the other way.
std::int16_t raw_axis(double v) {
    return static_cast<std::int16_t>(std::clamp(std::lround(v * 32768), -32768L, 32767L));
}
// Positive y is up and positive x is right: stick(0, 0.5) is expected to post "up", and stick(-1,
// 0) "lstick_left".
PadState stick(double x, double y) {
    return PadState{.thumb_lx = raw_axis(x), .thumb_ly = raw_axis(y)};
}

// What happens to the pads at a time, in milliseconds from the thread's start.
struct Change {
    // A change takes effect in the first turn that starts at or after this time: one at 100 shows
    // up at 106, since the reads start at 50 and follow every 8 ms. A case must list its changes
    // in rising order of time, because the loop stops at the first one that isn't due yet.
    int at;
    std::function<void(platform::FakePads&)> act;
};
// Replaces the pad's whole state, so a button that was held and isn't in the new state is let go.
// It also plugs a pad into an empty slot. The state is captured by value because the change runs
// long after this call has returned.
Change set(int at, PadState s, int index = 0) {
    return {at, [s, index](platform::FakePads& p) { p.pads[index] = s; }};
}
// Empties the slot, unlike set with a default state, which leaves a pad connected with nothing
// pressed.
Change unplug(int at, int index = 0) {
    return {at, [index](platform::FakePads& p) { p.pads[index].reset(); }};
}
// The retro game the registry's link reports.
struct TestGame {
    // The changes in the constant table hold references to these flags, so the flags have to live
    // as long as the table does.
    std::atomic<bool> session{false}, playing{false}, capture{false};
} g_game;

Change flag(int at, std::atomic<bool>& which, bool on) {
    return {at, [&which, on](platform::FakePads&) { which = on; }};
}

struct Case {
    const char* name;
    std::vector<Change> changes;
    // Inclusive: a turn that starts exactly at this time still runs.
    int until;
    std::vector<std::string> posted; // "<ms> <event> <value>"
    // The default fits a case whose only pad stays plugged in; a case that unplugs one gives its
    // whole list.
    std::vector<std::string> logged = {"xinput: controller 0 connected"};
};

// A pad present from the start is found by the first scan and first read 50 ms later.
const Case kCases[] = {
    {"a held D-pad up repeats after 320 ms, then every 105 ms",
     {set(0, {}), set(40, buttons(bit::dpad_up)), set(600, {})},
     700,
     {R"(50 pad {"button":"up","down":true,"repeat":false})",
      R"(370 pad {"button":"up","down":true,"repeat":true})",
      R"(482 pad {"button":"up","down":true,"repeat":true})",
      R"(594 pad {"button":"up","down":true,"repeat":true})",
      R"(602 pad {"button":"up","down":false,"repeat":false})"}},
    {"a held A goes down once and up once",
     {set(0, buttons(bit::a)), set(1000, {})},
     1100,
     {R"(50 pad {"button":"a","down":true,"repeat":false})",
      R"(1002 pad {"button":"a","down":false,"repeat":false})"}},
    {"the left stick presses at 0.5 and holds down to 0.32",
     {set(0, stick(0, 0.49)), set(100, stick(0, 0.5)), set(200, stick(0, 0.33)),
      set(300, stick(0, 0.31))},
     350,
     {R"(106 pad {"button":"up","down":true,"repeat":false})",
      R"(306 pad {"button":"up","down":false,"repeat":false})"}},
    {"the D-pad and the stick pushed the same way are one up",
     {set(0, PadState{.buttons = bit::dpad_up, .thumb_ly = 30000}), set(200, {})},
     250,
     {R"(50 pad {"button":"up","down":true,"repeat":false})",
      R"(202 pad {"button":"up","down":false,"repeat":false})"}},
    {"the stick at (0.6, 0.6) holds up and right, and both repeat",
     {set(0, stick(0.6, 0.6))},
     380,
     {R"(50 pad {"button":"up","down":true,"repeat":false})",
      R"(50 pad {"button":"right","down":true,"repeat":false})",
      R"(370 pad {"button":"up","down":true,"repeat":true})",
      R"(370 pad {"button":"right","down":true,"repeat":true})"}},
    {"both triggers pressed: lt and rt, without repeats",
     {set(0, PadState{.left_trigger = 255, .right_trigger = 141}),
      set(500, PadState{.left_trigger = 140})},
     520,
     {R"(50 pad {"button":"lt","down":true,"repeat":false})",
      R"(50 pad {"button":"rt","down":true,"repeat":false})",
      R"(506 pad {"button":"lt","down":false,"repeat":false})",
      R"(506 pad {"button":"rt","down":false,"repeat":false})"}},
    {"a game starting while down is held lets it go, and nothing follows until it pauses",
     {set(0, buttons(bit::dpad_down)), flag(100, g_game.session, true),
      flag(100, g_game.playing, true), set(150, buttons(bit::a)), flag(300, g_game.playing, false)},
     310,
     {R"(50 pad {"button":"down","down":true,"repeat":false})",
      R"(106 pad {"button":"down","down":false,"repeat":false})",
      R"(306 pad {"button":"a","down":true,"repeat":false})"}},
    {"capture lets go of what is held, reports A once while held and again after a release",
     {set(0, buttons(bit::b)), flag(100, g_game.capture, true), set(150, buttons(bit::a)),
      set(300, {}), set(400, buttons(bit::a)), set(500, stick(-1, 0))},
     520,
     {R"(50 pad {"button":"b","down":true,"repeat":false})",
      R"(106 pad {"button":"b","down":false,"repeat":false})", R"(106 padRaw {"input":"b"})",
      R"(154 padRaw {"input":"a"})", R"(402 padRaw {"input":"a"})",
      R"(506 padRaw {"input":"lstick_left"})"}},
    {"the right stick held up scrolls at most every 16 ms; at 0.2 it doesn't",
     {set(0, PadState{.thumb_rx = 6553, .thumb_ry = 6553}), set(100, PadState{.thumb_ry = 32767}),
      set(140, {})},
     160,
     {R"(106 padScroll {"dx":0.0,"dy":-0.999969482421875})",
      R"(122 padScroll {"dx":0.0,"dy":-0.999969482421875})",
      R"(138 padScroll {"dx":0.0,"dy":-0.999969482421875})"}},
    {"unplugging while B is held logs it and lets B go",
     {set(0, buttons(bit::b)), unplug(100)},
     110,
     {R"(50 pad {"button":"b","down":true,"repeat":false})",
      R"(106 pad {"button":"b","down":false,"repeat":false})"},
     {"xinput: controller 0 connected", "xinput: controller 0 disconnected"}},
    {"of two pads the lower is read; when it goes, the other is found by the next second's scan "
     "and announced",
     {set(0, buttons(bit::a), 0), set(0, buttons(bit::x), 1), unplug(100, 0)},
     1200,
     {R"(50 pad {"button":"a","down":true,"repeat":false})",
      R"(106 pad {"button":"a","down":false,"repeat":false})",
      R"(1000 padConnected {"name":"Xbox controller"})",
      R"(1050 pad {"button":"x","down":true,"repeat":false})"},
     {"xinput: controller 0 connected", "xinput: controller 0 disconnected",
      "xinput: controller 1 connected"}},
    {"another program in front: nothing is read, a held button goes up",
     {set(0, buttons(bit::y))},
     200,
     {R"(50 pad {"button":"y","down":true,"repeat":false})",
      R"(106 pad {"button":"y","down":false,"repeat":false})"}},
};

TEST(PadThread, TurnsPostTheirNavigationScrollsAndCaptures) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        bridge::set_poster(&test::Capture::post);
        bridge::set_port(5);
        test::Capture::instance().clear();
        // The flags outlive a case: the capture case leaves its flag on, and without this reset
        // the next case would start in capture too.
        g_game.session = g_game.playing = g_game.capture = false;
        Remotes remotes;
        remotes.game.set(
            GameLink{[] {
                         // The flags are read anew at each call, so a change made in mid-run
                         // reaches the poller through the link.
                         return GameState{g_game.session, g_game.playing, g_game.capture};
                     },
                     {}});
        std::vector<std::string> lines;
        remotes.log = [&](std::string_view line) { lines.emplace_back(line); };
        platform::FakeForeground desktop;
        remotes.foreground = [&] { return desktop.own_window_active(); };
        platform::FakePads pads;
        // Zero on the virtual clock. The loop never sleeps, so a case of 1200 ms needs no real
        // waiting.
        const async::TimePoint start{};
        PadPoller poller(remotes, pads, start);
        std::vector<std::string> posted;
        std::size_t next = 0;
        for (auto now = start; now <= start + std::chrono::milliseconds(c.until);) {
            const int ms = static_cast<int>((now - start) / 1ms);
            // Changes are applied before the turn, so a turn already sees what is due at its own
            // time. Those with equal times run in the order listed.
            while (next < c.changes.size() && c.changes[next].at <= ms)
                c.changes[next++].act(pads);
            // A Change only gets the pads and can't reach the foreground fake, so this case is
            // recognised by the start of its name. Renaming it would leave the program in front,
            // and the release expected at 106 wouldn't come.
            if (std::string_view(c.name).starts_with("another program") && ms >= 100)
                desktop.answer = platform::FakeForeground::Answer::behind;
            // Only the sleep a turn asks for moves the clock, so the expected times also check the
            // pacing. D-pad up goes down at 50 and first repeats 320 ms later, at 370. The next
            // repeat is due at 475, and the first turn late enough starts at 482; counted from
            // there, 587 is due and is posted at 594.
            now += poller.turn(now);
            for (const auto& text : test::Capture::instance().texts()) {
                const Json m = Json::parse(text);
                // Stamped with the time the turn started, not the time after its sleep, so all
                // posts of one turn share a stamp.
                posted.push_back(std::to_string(ms) + " " + m["n"].get<std::string>() + " " +
                                 json::dump(m["v"]));
            }
            // Without this, the next turn would list the same posts again under a later time.
            test::Capture::instance().clear();
        }
        // The whole lists are compared, so an extra repeat or a post during a game fails a case
        // just as a missing one does.
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(lines, c.logged);
    }
}

} // namespace
} // namespace vt::remotes
