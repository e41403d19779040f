// The presentation choice, the frame statistics, the screen measurement and the sleeps.
#include "../support/logged_folder.h"
#include "log/log.h"
#include "pacing/pacing.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

namespace pacing = vt::retro_player::pacing;
namespace fs = std::filesystem;
using vt::retro_player::video::PresentMode;
using Clock = pacing::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Checks how the player decides its frame timing and how it measures the result. The choice of
// presentation takes the game's and the screen's rates, writes the swap interval and vsync into
// the mode it is given, and returns the pacing rate, sound rate and log line. Frame statistics
// collect present times, and the screen measurement draws on them once enough frames have passed.
// Apart from the sleep test, the times are made up, so the results don't depend on the machine.
class Pacing : public vt::player_test::LoggedFolder {
  protected:
    Pacing() : LoggedFolder("vt-pacing") {}
};

TEST_F(Pacing, ChoosePresentationTable) {
    struct Case {
        double fps, refresh;
        bool vrr;
        std::uint32_t interval;
        bool vsync;
        double pacing_rate;
        double audio_factor; // audio rate / 48000
        const char* label;
    };
    // The interval is the refresh divided by the frame rate, rounded and held to 1 to 4. On 144 Hz
    // a 60 fps game gets 2.4, so 2, and is paced at 72. That is too far from 60 to bend the sound
    // to it, so the sound rate stays. At 60.0988 on 60 the rates are close, and the sound is
    // slowed by 60 / 60.0988 instead.
    const Case cases[] = {
        {60.0988, 60, false, 1, true, 60, 60 / 60.0988, "matched to the screen"},
        {50, 60, false, 1, true, 60, 1, "paced by audio sync"},
        {60, 120, false, 2, true, 60, 1, "matched to the screen"},
        {60, 144, false, 2, true, 72, 1, "paced by audio sync"},
        {60, 50, false, 1, false, 50, 1, "paced by audio sync"},
        {60, 300, false, 4, true, 75, 1, "paced by audio sync"},         // trunc(5.5) held to 4
        {60, 0, false, 1, true, 60, 1, "matched to the screen"},         // no refresh: max(r, 60)
        {0, 75, false, 1, true, 75, 1, "paced by audio sync"},           // no frame rate
        {60.0988, 60, true, 1, true, 60.0988, 1, "paced by audio sync"}, // vrr: the core's rate
    };
    for (const Case& c : cases) {
        // The call writes its choice into the mode, so each case starts from a fresh one.
        PresentMode mode;
        mode.variable_refresh = c.vrr;
        const auto got = pacing::choose_presentation(0.05, true, c.fps, 48000, mode, c.refresh);
        const std::string where = std::to_string(c.fps) + " on " + std::to_string(c.refresh);
        EXPECT_EQ(mode.swap_interval, c.interval) << where;
        EXPECT_EQ(mode.vsync, c.vsync) << where;
        EXPECT_DOUBLE_EQ(got.pacing_rate, c.pacing_rate) << where;
        EXPECT_NEAR(got.audio_rate, 48000 * c.audio_factor, 1e-6) << where;
        EXPECT_NE(got.log_line.find(std::string("(") + c.label + ")"), std::string::npos)
            << got.log_line;
    }
    PresentMode off;
    pacing::choose_presentation(0.05, false, 60, 48000, off, 60); // the setting off
    EXPECT_FALSE(off.vsync);
}

TEST_F(Pacing, LogLineAndBlackFrames) {
    PresentMode mode;
    mode.black_frames = 1;
    // The sound rate is 32040 × 60 / 60.0988, which is 31987.3.
    const auto got = pacing::choose_presentation(0.05, true, 60.0988, 32040, mode, 60);
    EXPECT_EQ(got.log_line, "game 60.099 fps on 60.000 Hz: each frame 1 refresh(es), vsync true, "
                            "vrr false, sound at 31987.3 Hz (matched to the screen)");
    // One black frame for each game frame needs two refreshes, and 60 Hz has only one to give.
    // Exactly twice the rate, as with 60 on 120 below, is enough.
    EXPECT_TRUE(got.black_frames_off);
    EXPECT_NE(log_text().find("black frame insertion needs vsync and a screen at least twice the "
                              "game's rate: off for this game"),
              std::string::npos);
    EXPECT_NE(log_text().find(got.log_line), std::string::npos);
    PresentMode twice;
    twice.black_frames = 1;
    EXPECT_FALSE(pacing::choose_presentation(0.05, true, 60, 32040, twice, 120).black_frames_off);
}

TEST(FrameStats, MeansDeviationAndLateness) {
    pacing::FrameStats stats;
    // With no intervals yet, the mean and deviation are zero rather than a division by zero, and
    // nothing counts as late.
    EXPECT_EQ(stats.frame_mean_ms(), 0);
    EXPECT_EQ(stats.frame_stddev_ms(), 0);
    EXPECT_FALSE(stats.is_late(16));
    Clock::time_point t{};
    stats.frame_presented(t); // the first present only marks the time
    EXPECT_EQ(stats.frame_mean_ms(), 0);
    const double intervals[] = {16, 18, 16, 18, 16, 18, 16};
    for (const double ms : intervals) {
        t += microseconds(static_cast<long>(ms * 1000));
        stats.frame_presented(t);
    }
    EXPECT_NEAR(stats.frame_mean_ms(), 118.0 / 7, 1e-9);
    const double mean = 118.0 / 7;
    const double variance = (4 * (16 - mean) * (16 - mean) + 3 * (18 - mean) * (18 - mean)) / 6;
    EXPECT_NEAR(stats.frame_stddev_ms(), std::sqrt(variance), 1e-9); // divisor count - 1
    // Even a mean of almost 17 against a period of 10 isn't called late before eight intervals are
    // there.
    EXPECT_FALSE(stats.is_late(10)); // seven intervals: too few to tell
    t += milliseconds(18);
    stats.frame_presented(t);          // the newest eight average 17
    // Late means more than 5 % over the period: 16 × 1.05 is 16.8, and 16.2 × 1.05 is 17.01.
    EXPECT_TRUE(stats.is_late(16));    // 17 > 16.8
    EXPECT_FALSE(stats.is_late(16.2)); // 17 < 17.01

    // Without this call the five idle seconds would count as one interval and lift the mean to
    // about 570 ms.
    stats.forget_last_present(); // an idle pass: its time never counts
    t += std::chrono::seconds(5);
    stats.frame_presented(t);
    EXPECT_LT(stats.frame_mean_ms(), 18);

    for (int i = 0; i < 200; ++i)
        stats.record_emulation(milliseconds(i < 80 ? 100 : 2)); // the ring keeps the newest 120
    // The 80 slow entries come first and have all been overwritten by the 120 that follow.
    EXPECT_DOUBLE_EQ(stats.emulation_mean_ms(), 2);
}

TEST_F(Pacing, ScreenMeasuredOnceAfter600Frames) {
    pacing::FrameStats stats;
    Clock::time_point t{};
    // The first present gives no interval, so 121 presents make 120 intervals.
    for (int i = 0; i <= 120; ++i) {
        stats.frame_presented(t);
        t += microseconds(16683); // 59.94 Hz
    }
    pacing::ScreenMeasurement m;
    // The measurement counts its own calls and answers on the 600th. The frame statistics supply
    // the mean interval, here 16.683 ms or 59.941 Hz.
    for (int i = 0; i < 599; ++i)
        ASSERT_FALSE(m.count_present(stats, 1, 60));
    const auto measured = m.count_present(stats, 1, 60);
    ASSERT_TRUE(measured);
    EXPECT_NEAR(*measured, 1000 / 16.683, 1e-9);
    EXPECT_NE(log_text().find("screen measured at 59.941 Hz (the system says 60.000)"),
              std::string::npos)
        << log_text();
    EXPECT_FALSE(m.count_present(stats, 1, 60)); // at most once a run

    // Two separate counters run on the same statistics, so each reaches its own 600th call with a
    // different rate to compare.
    pacing::ScreenMeasurement agree, wrong;
    for (int i = 0; i < 599; ++i) {
        agree.count_present(stats, 1, 59.94);
        wrong.count_present(stats, 1, 75);
    }
    EXPECT_FALSE(agree.count_present(stats, 1, 59.9405)); // within 0.005 Hz
    EXPECT_FALSE(wrong.count_present(stats, 1, 75));      // 20 % off: a wrong reading
}

TEST(FrameStats, TimingLineAndLabels) {
    pacing::FrameStats stats;
    Clock::time_point t{};
    stats.frame_presented(t);
    stats.frame_presented(t + milliseconds(16));
    stats.frame_presented(t + milliseconds(34));
    stats.record_emulation(microseconds(3250));
    // A fill of 0.496 is rounded to 50%, not cut to 49%.
    EXPECT_EQ(pacing::timing_line(stats, 0.496, 4, "off"),
              "timing: frame 17.000 ms ± 1.414, emulator 3.25 ms, sound buffer 50%, frame delay "
              "4 ms, off");
    PresentMode mode;
    mode.swap_interval = 2;
    EXPECT_EQ(pacing::presentation_label(mode), "vsync, each frame 2 refresh(es)");
    mode.vsync = false;
    EXPECT_EQ(pacing::presentation_label(mode), "no vsync (paced by sound)");
    // Variable refresh decides the label even while vsync is still false from the step before.
    mode.variable_refresh = true;
    EXPECT_EQ(pacing::presentation_label(mode), "variable refresh");
}

TEST(SleepFor, SpinsShortWaitsAndSleepsLongOnes) {
    // The best of three tries: a busy machine can preempt any one of them past the bound.
    for (const auto wait : {microseconds(1500), microseconds(7000)}) {
        auto best = Clock::duration::max();
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto start = Clock::now();
            pacing::sleep_for(wait);
            const auto took = Clock::now() - start;
            // No try may return early, so this bound holds for each of them; only the upper bound
            // is judged on the best try.
            EXPECT_GE(took, wait);
            best = std::min(best, took);
        }
        EXPECT_LT(best, wait + milliseconds(3)) << wait.count();
    }
    const auto start = Clock::now();
    // Zero and negative waits have to return at once, as a caller that is already behind may ask
    // for them.
    pacing::sleep_for(Clock::duration::zero());
    pacing::sleep_for(-milliseconds(5));
    EXPECT_LT(Clock::now() - start, milliseconds(1));
}

} // namespace
