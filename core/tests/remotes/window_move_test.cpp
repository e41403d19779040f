/*
 * Runs window_move_target over a table of windows and monitors and checks the rectangle it
 * answers, or that it answers none. The facts give the window's monitor, the program's monitor and
 * the window, in that order.
 */
#include "remotes/window_move.h"

#include <gtest/gtest.h>

namespace vt::remotes {
namespace {

constexpr Rect kFullHd{0, 0, 1920, 1080};
constexpr Rect kQhdRight{1920, 0, 4480, 1440};

// Turns a position and size into the edges that Rect holds.
Rect at(int x, int y, int w, int h) {
    return {x, y, x + w, y + h};
}

// Centring 1280x720 gives 1920 + (2560 - 1280) / 2 = 2560 and (1440 - 720) / 2 = 360. For 1001
// wide, 1559 / 2 drops to 779. One pixel short still counts as filling, three do not.
TEST(WindowMove, KeepsSizeAndCentresOrFillsTheTargetOrStays) {
    struct Case {
        const char* what;
        WindowFacts facts;
        std::optional<Rect> target;
    };
    const Case cases[] = {
        {"a 1280x720 window is centred",
         {kFullHd, kQhdRight, at(100, 50, 1280, 720)},
         at(2560, 360, 1280, 720)},
        {"1919x1079 fills its monitor, so it fills the target",
         {kFullHd, kQhdRight, at(0, 0, 1919, 1079)},
         kQhdRight},
        {"1917 wide does not fill it",
         {kFullHd, kQhdRight, at(0, 0, 1917, 1080)},
         at(1920 + 321, 180, 1917, 1080)},
        {"a side larger than the target is capped",
         {kQhdRight, kFullHd, at(1920, 0, 2000, 1500)},
         at(0, 0, 1920, 1080)},
        {"odd halves drop the remainder",
         {kFullHd, kQhdRight, at(0, 0, 1001, 701)},
         at(1920 + 779, 369, 1001, 701)},
        {"a minimised window stays", {kFullHd, kQhdRight, at(0, 0, 800, 600), true}, std::nullopt},
        {"one already on the program's monitor stays",
         {kFullHd, kFullHd, at(0, 0, 800, 600)},
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window_move_target(c.facts), c.target) << c.what;
}

} // namespace
} // namespace vt::remotes
