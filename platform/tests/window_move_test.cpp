/*
 * Checks where a window lands when it is moved to the program's monitor. The first test feeds
 * monitor and window boxes to window_move_target and compares the computed box. The second runs
 * move_window_to_app_monitor against FakeDesktop, which answers from a map and records the
 * placements asked of it, so the refusals show as calls that leave no record.
 */
#include "platform/window_move.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vt::platform {
namespace {

constexpr Box kFullHd{0, 0, 1920, 1080};
constexpr Box kQhdRight{1920, 0, 4480, 1440};

// Boxes hold edges, not sizes: at(100, 50, 1280, 720) is {100, 50, 1380, 770}.
Box at(int x, int y, int w, int h) {
    return {x, y, x + w, y + h};
}

TEST(WindowMove, KeepsSizeAndCentresOrFillsTheTargetOrStays) {
    struct Case {
        const char* what;
        WindowFacts facts;
        std::optional<Box> target;
    };
    // Facts are the window's monitor, the program's monitor, the window's box and whether it is
    // minimised. Centring on the right-hand monitor gives x = 1920 + (2560 - 1280) / 2 = 2560 and
    // y = (1440 - 720) / 2 = 360.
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

// A desktop of made-up windows that records where it was asked to put them.
class FakeDesktop : public AppWindow {
  public:
    std::optional<WindowPlace> place_of(WindowHandle window) override {
        const auto it = windows.find(window);
        if (it == windows.end()) return std::nullopt;
        return it->second;
    }
    // Only records the call: the map keeps the old place, so later calls in the test see the
    // window where it began.
    bool place(WindowHandle window, const Rect& frame, bool maximised) override {
        placed.push_back({window, frame, maximised});
        return true;
    }
    struct Placed {
        WindowHandle window;
        Rect frame;
        bool maximised;
        bool operator==(const Placed&) const = default;
    };
    std::map<WindowHandle, WindowPlace> windows;
    std::vector<Placed> placed;
};

// The window calls around the placement: a maximised window is placed as maximised (restored
// first, maximised again), a minimised one or one that can't be read stays.
TEST(WindowMove, TheWindowIsPlacedThroughTheDesktop) {
    constexpr Rect left{0, 0, 1920, 1080}, right{1920, 0, 4480, 1440};
    FakeDesktop desktop;
    desktop.windows[1] = {{0, 0, 100, 100}, left};            // the program's
    desktop.windows[2] = {{2000, 0, 3280, 720}, right};       // a game's
    desktop.windows[3] = {right, right, false, true};         // maximised, filling its monitor
    desktop.windows[4] = {{2000, 0, 3280, 720}, right, true}; // minimised
    // A 1280x720 window centred on 1920x1080 starts at (320, 180) and ends at (1600, 900).
    EXPECT_TRUE(move_window_to_app_monitor(2, 1, desktop));
    EXPECT_TRUE(move_window_to_app_monitor(3, 1, desktop));
    // The four refusals in order: minimised, unknown window, unknown program window, already on
    // the program's monitor.
    EXPECT_FALSE(move_window_to_app_monitor(4, 1, desktop));
    EXPECT_FALSE(move_window_to_app_monitor(9, 1, desktop));
    EXPECT_FALSE(move_window_to_app_monitor(2, 9, desktop));
    EXPECT_FALSE(move_window_to_app_monitor(1, 1, desktop));
    EXPECT_EQ(desktop.placed, (std::vector<FakeDesktop::Placed>{{2, {320, 180, 1600, 900}, false},
                                                                {3, left, true}}));
}

} // namespace
} // namespace vt::platform
