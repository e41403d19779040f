/*
 * Tests the choice of a display rate that suits a video's frame rate, then the switch and the way
 * back. The choice is checked as a plain function over a table. The other tests go through a Rig,
 * whose fake display records each switch and whose saved slot remembers the mode to return to.
 */
#include "display/refresh_rate.h"

#include "displays_fake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vt {
namespace {

using Rates = std::vector<std::uint32_t>;

TEST(RefreshRate, ChoiceByFrameRateAndDisplay) {
    struct Case {
        double fps;
        std::uint32_t current;
        Rates rates;
        std::optional<std::uint32_t> chosen;
    };
    // Displays report whole rates, so 23 stands for 23.976 Hz and 59 for 59.94 Hz. That is why a
    // rate one below a multiple fits as well: for 23.976 the second multiple is 2 x 24 = 48, and
    // 47 is taken before it.
    const Rates film{23, 24, 59, 60};
    // An empty choice means to leave the display alone: the current rate already fits, no listed
    // rate does, or the frame rate lies outside 10 to 121.
    const Case cases[] = {
        {23.976, 60, film, 23},                  // one below beats exact for a fractional rate
        {24, 60, film, 24},                      // exact beats one below for a whole one
        {23.976, 24, film, std::nullopt},        // 24 = 1 x 24 already
        {29.97, 59, {30, 59, 60}, std::nullopt}, // 59 + 1 = 2 x 30
        {25, 50, {25, 50, 60}, std::nullopt},
        {60, 144, {60, 120, 144}, 60}, // the smallest multiple wins
        {50, 60, {59, 60}, std::nullopt},
        {9.99, 60, film, std::nullopt},
        {10, 24, {10, 20, 24}, 10},
        {121, 60, {60, 121}, 121},
        {121.5, 60, {60, 121, 122}, std::nullopt},
        {24.005, 60, film, 24}, // 0.005 off is a whole frame rate
        {0, 60, film, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 60, film, std::nullopt},
        {25, 60, {}, std::nullopt},
        {23.976, 60, {47, 48, 60}, 47}, // the second multiple, one below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps on " << c.current << " Hz");
        EXPECT_EQ(display::choose_refresh_rate(c.fps, c.current, c.rates), c.chosen);
    }
}

// services points at the members above it and its log function holds this, so a Rig has to stay
// where it was built.
struct Rig {
    platform::FakeDisplays displays;
    display::SavedDevice saved;
    std::vector<std::string> log;
    display::RateServices services{&displays, &saved,
                                   [this](std::string_view line) { log.emplace_back(line); }};
    Rig() { displays.modes = platform::DisplayModes{{23, 24, 50, 59, 60}, 60, "DP-1"}; }
};

TEST(RefreshRate, SwitchLogAndReply) {
    Rig rig;
    EXPECT_EQ(display::match_refresh_rate(rig.services, 23.976).dump(),
              R"({"changed":true,"from":60,"to":23})");
    EXPECT_EQ(rig.log, std::vector<std::string>{"refresh rate: 23.976 fps, 60 Hz -> 23 Hz (done)"});
    // Already fitting: no switch, no line.
    EXPECT_EQ(display::match_refresh_rate(rig.services, 23.976).dump(),
              R"({"changed":false,"from":23,"to":23})");
    EXPECT_EQ(rig.log.size(), 1u);
    // The second request found 23 Hz already in place, so the display was asked only once.
    EXPECT_EQ(rig.displays.calls, std::vector<std::string>{"switch DP-1 23"});
}

TEST(RefreshRate, RefusedSwitchIsLoggedAndNotKept) {
    Rig rig;
    rig.displays.accept = false;
    // The reply still names the wanted rate in "to"; only "changed" tells that the display stayed
    // at 60.
    EXPECT_EQ(display::match_refresh_rate(rig.services, 24).dump(),
              R"({"changed":false,"from":60,"to":24})");
    EXPECT_EQ(rig.log.back(), "refresh rate: 24.000 fps, 60 Hz -> 24 Hz (refused)");
    EXPECT_FALSE(display::restore_refresh_rate(rig.services));
    // The one recorded call is the refused switch itself; the restore added none.
    EXPECT_EQ(rig.displays.calls.size(), 1u) << "nothing to restore";
}

TEST(RefreshRate, NoDisplayAnswersUnchanged) {
    Rig rig;
    rig.displays.modes.reset();
    // With no display there are no rates to report, so "from" and "to" are left out.
    EXPECT_EQ(display::match_refresh_rate(rig.services, 23.976).dump(), R"({"changed":false})");
    EXPECT_TRUE(rig.log.empty());
}

TEST(RefreshRate, TwoSwitchesThenTwoRestores) {
    Rig rig;
    display::match_refresh_rate(rig.services, 23.976);
    // Going from 23 to 50 must not replace the saved 60 Hz mode, or the restore would end at 23.
    display::match_refresh_rate(rig.services, 50);
    EXPECT_EQ(rig.displays.modes->current_rate, 50u);
    EXPECT_TRUE(display::restore_refresh_rate(rig.services));
    EXPECT_EQ(rig.displays.modes->current_rate, 60u) << "the mode before the first switch";
    // The first restore used up the saved mode.
    EXPECT_FALSE(display::restore_refresh_rate(rig.services));
}

} // namespace
} // namespace vt
