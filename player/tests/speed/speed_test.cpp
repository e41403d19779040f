// Each frame's speed mode: the decision table, the stretch's log line, the labels, the messages.
#include "speed/speed.h"

#include <gtest/gtest.h>

namespace {

namespace speed = vt::retro_player::speed;
using Clock = speed::Clock;
using std::chrono::milliseconds;

TEST(SpeedDecision, Table) {
    struct Case {
        bool t, d, k, h, l;
        speed::Decision want;
    };
    const Case cases[] = {
        // no hold: the toggle flips the command state and fast-forward follows it
        {false, false, false, false, true, {false, false, false}},
        {true, false, false, false, false, {true, true, false}},
        {true, false, true, true, true, {false, false, false}},
        {false, false, true, false, false, {true, true, false}},
        // holding: fast-forward while down (the latch holds it off)
        {false, true, false, true, false, {true, false, false}},
        {false, true, false, false, false, {true, false, false}},
        {false, true, false, true, true, {false, false, true}},
        // toggle while holding: stays on after the hold
        {true, true, false, true, false, {true, true, false}},
        // the hold pressed while a toggled fast-forward runs: stopped, latched
        {false, true, true, false, false, {false, false, true}},
        // toggle and hold in the same frame with nothing running: latched off
        {true, true, false, false, false, {false, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(speed::decide(c.t, c.d, c.k, c.h, c.l), c.want)
            << c.t << c.d << c.k << c.h << c.l;
}

TEST(SpeedModes, HoldingTheHoldKeyAfterAToggleStopsUntilReleased) {
    speed::Modes m;
    const auto now = Clock::time_point{} + std::chrono::hours(1);
    m.update({false, true, false, false}, false, 0, 60, now); // toggle: on
    EXPECT_TRUE(m.active);
    m.update({false, false, false, false}, false, 1, 60, now);
    EXPECT_TRUE(m.active);
    m.update({true, false, false, false}, false, 2, 60, now); // hold pressed: off and latched
    EXPECT_FALSE(m.active);
    m.update({true, false, false, false}, false, 3, 60, now); // still held: stays off
    EXPECT_FALSE(m.active);
    m.update({false, false, false, false}, false, 4, 60, now); // released
    EXPECT_FALSE(m.active);
    m.update({true, false, false, false}, false, 5, 60, now); // a fresh hold works again
    EXPECT_TRUE(m.active);
}

TEST(SpeedModes, StretchLineLabelsAndMessages) {
    speed::Modes m;
    const auto t0 = Clock::time_point{} + std::chrono::hours(1);
    auto u = m.update({true, false, false, false}, false, 100, 60, t0);
    EXPECT_EQ(u.label, std::string(speed::kFastForwardLabel));
    EXPECT_FALSE(u.log_line);
    u = m.update({false, false, false, false}, false, 340, 60, t0 + milliseconds(2000));
    EXPECT_EQ(u.log_line, "fast-forward: 240 frames in 2.00 s (2.0× normal speed)");
    EXPECT_FALSE(u.label);

    m.update({true, false, false, false}, false, 400, 0, t0); // a stretch under a millisecond
    u = m.update({false, false, false, false}, false, 403, 0, t0);
    EXPECT_EQ(u.log_line, "fast-forward: 3 frames in 0.00 s (3000.0× normal speed)");

    u = m.update({true, false, true, false}, false, 500, 60, t0); // fast-forward wins
    EXPECT_FALSE(m.slow);
    EXPECT_EQ(u.label, std::string(speed::kFastForwardLabel));
    m.update({false, false, false, false}, false, 501, 60, t0);
    u = m.update({false, false, true, false}, false, 502, 60, t0);
    EXPECT_TRUE(m.slow);
    EXPECT_EQ(u.label, std::string(speed::kSlowMotionLabel));

    u = m.update({false, false, false, true}, false, 503, 60, t0); // no history
    EXPECT_FALSE(m.rewinding);
    EXPECT_EQ(u.message, std::string(speed::kRewindOff));
    EXPECT_FALSE(u.label);
    u = m.update({false, false, false, true}, false, 504, 60, t0);
    EXPECT_FALSE(u.message); // once a run

    u = m.update({false, false, false, true}, true, 505, 60, t0);
    EXPECT_TRUE(m.rewinding);
    EXPECT_EQ(u.label, std::string(speed::kRewindLabel));
    EXPECT_EQ(m.reached_end(), std::string(speed::kRewindEnd));
    EXPECT_FALSE(m.reached_end()); // once a stretch
    m.update({false, false, false, false}, true, 506, 60, t0);
    m.update({false, false, false, true}, true, 507, 60, t0);
    EXPECT_EQ(m.reached_end(), std::string(speed::kRewindEnd)); // a new stretch
}

TEST(SpeedModes, RatiosFromTheSettings) {
    struct Case {
        const char* ff;
        const char* slow;
        double want_ff, want_slow;
    };
    for (const Case& c : {Case{nullptr, nullptr, 0, 3}, Case{"-2", "0.5", 0, 1},
                          Case{" 2 ", "25", 2, 10}, Case{"x", "nan", 0, 3}}) {
        vt::retro_common::TextMap settings;
        if (c.ff) settings["fastforward_ratio"] = c.ff;
        if (c.slow) settings["slowmotion_ratio"] = c.slow;
        const auto m = speed::Modes::from_settings(settings);
        EXPECT_EQ(m.fastforward_ratio, c.want_ff) << (c.ff ? c.ff : "-");
        EXPECT_EQ(m.slowmotion_ratio, c.want_slow) << (c.slow ? c.slow : "-");
    }
}

} // namespace
