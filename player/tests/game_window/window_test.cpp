// The game window: its rectangle and refresh-rate rules, the key table, and the real window under
// the tests' own X server (minimised, closed with Alt+F4, focus moving away).
#include "display.h"
#include "game_window/game_window.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

namespace gw = vt::retro_player::game_window;
using namespace std::chrono_literals;

// The monitor comes as left, top, right, bottom and the result is x, y, width, height. For {-1280,
// -200, 0, 520} that gives 0 + 1280 = 1280 wide and 520 + 200 = 720 high. Negative positions are
// valid; an empty or inverted rectangle falls back to the primary.
TEST(WindowRect, MonitorOrPrimary) {
    const gw::Rect primary{0, 0, 1920, 1080};
    struct Case {
        std::optional<std::array<std::int32_t, 4>> monitor;
        gw::Rect want;
    };
    const Case cases[] = {
        {std::nullopt, primary},
        {std::array<std::int32_t, 4>{1920, 0, 3840, 1080}, {1920, 0, 1920, 1080}},
        {std::array<std::int32_t, 4>{-1280, -200, 0, 520}, {-1280, -200, 1280, 720}},
        {std::array<std::int32_t, 4>{100, 100, 100, 500}, primary}, // right = left: empty
        {std::array<std::int32_t, 4>{0, 500, 800, 100}, primary},   // bottom above top
    };
    for (const Case& c : cases)
        EXPECT_EQ(gw::choose_rect(c.monitor, primary), c.want);
}

// A whole-number rate one below a common one stands for the NTSC-style fraction: 59 becomes 60000
// / 1001, about 59.94, and 23 becomes 24000 / 1001. Rates such as 60 and 75 stay as they are,
// while 0 and 1 name no real rate and give 60.
TEST(RefreshRate, WholeHertzFromTheMode) {
    EXPECT_EQ(gw::refresh_from_hz(0), 60.0);
    EXPECT_EQ(gw::refresh_from_hz(1), 60.0);
    EXPECT_EQ(gw::refresh_from_hz(60), 60.0);
    EXPECT_EQ(gw::refresh_from_hz(75), 75.0);
    EXPECT_DOUBLE_EQ(gw::refresh_from_hz(59), 60000.0 / 1001);
    EXPECT_DOUBLE_EQ(gw::refresh_from_hz(23), 24000.0 / 1001);
    EXPECT_DOUBLE_EQ(gw::refresh_from_hz(143), 144000.0 / 1001);
    EXPECT_DOUBLE_EQ(gw::refresh_from_hz(239), 240000.0 / 1001);
}

// The results are Windows virtual-key codes. Left Shift maps to the general Shift code 0x10, and
// the keypad's 0 stays apart from the digit row's. Scancodes outside the table, negative ones
// included, give 0 instead of reading past it.
TEST(VirtualKeys, TheBindingsCodes) {
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_Z), 0x5A);
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_A), 0x41);
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_LSHIFT), 0x10);
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_RETURN), 0x0D);
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_ESCAPE), 0x1B);
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_F1), 0x70);
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_F3), 0x72);
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_AC_BACK), 0xA6);
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_UP), 0x26);
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_0), 0x30);
    EXPECT_EQ(gw::virtual_key(SDL_SCANCODE_KP_0), 0x60);
    EXPECT_EQ(gw::virtual_key(-1), 0);
    EXPECT_EQ(gw::virtual_key(100000), 0);
}

class RealWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        vt::player_test::Display::shared();
        // Left, top, right, bottom: a 640 x 480 window at (100, 50).
        auto opened = gw::open("vt-window-test", std::array<std::int32_t, 4>{100, 50, 740, 530});
        ASSERT_TRUE(opened) << opened.error();
        window_.emplace(std::move(*opened));
        id_ = vt::player_test::find_window("vt-window-test").value_or("");
        ASSERT_FALSE(id_.empty());
    }
    void TearDown() override {
        // The window goes first, so that it is destroyed while SDL is still running.
        window_.reset();
        SDL_Quit();
    }
    // Window events until `want` shows up (pumping as the run loop does), or a few seconds.
    bool pump_until(const gw::WindowEvent& want) {
        // A match returns at once and the rest of that batch is lost, as are the events before it.
        // Wait for events in the order they come, and don't expect a skipped one later.
        for (int i = 0; i < 300; ++i) {
            for (const auto& event : gw::pump_messages(*window_))
                if (event == want) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    void tool(const std::vector<std::string>& args) { vt::player_test::run_tool(args); }
    std::optional<gw::GameWindow> window_;
    std::string id_;
};

TEST_F(RealWindow, PlacedOnTheMonitorMinimisedAndClosed) {
    EXPECT_EQ(window_->width, 640);
    EXPECT_EQ(window_->height, 480);
    const auto geometry = vt::player_test::window_geometry(id_);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->x, 100);
    EXPECT_EQ(geometry->y, 50);
    EXPECT_EQ(gw::monitor_refresh_rate(*window_) > 0, true);

    tool({"xdotool", "windowminimize", "--sync", id_});
    // Minimising is reported as a resize to 0 x 0, and the stored width follows it.
    EXPECT_TRUE(pump_until(gw::Resize{0, 0}));
    EXPECT_EQ(window_->width, 0);
    ASSERT_TRUE(vt::player_test::activate(id_));
    EXPECT_TRUE(pump_until(gw::Resize{640, 480}));

    ASSERT_TRUE(vt::player_test::activate(id_));
    tool({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    EXPECT_TRUE(pump_until(gw::Close{}));
}

TEST_F(RealWindow, KeysAreHeldUntilTheFocusGoes) {
    ASSERT_TRUE(vt::player_test::activate(id_));
    EXPECT_TRUE(pump_until(gw::Focus{true}));
    tool({"xdotool", "keydown", "z"});
    // The tool can return before the key event reaches the window, so this pumps for about a
    // second at most.
    for (int i = 0; i < 100 && !gw::keys_down()[0x5A]; ++i) {
        gw::pump_messages(*window_);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(gw::keys_down()[0x5A], 1);
    gw::hide(*window_); // the focus goes elsewhere: every key reads as up
    EXPECT_TRUE(pump_until(gw::Focus{false}));
    EXPECT_EQ(gw::keys_down()[0x5A], 0);
    // The X server still holds the key down; without this release it would carry over into later
    // tests on the same display.
    tool({"xdotool", "keyup", "z"});
}

// A press and release between two reads of the table are seen by the next read alone; a tap
// pending when the focus goes is dropped with the held keys.
TEST_F(RealWindow, AQuickTapIsSeenByTheNextFrame) {
    ASSERT_TRUE(vt::player_test::activate(id_));
    EXPECT_TRUE(pump_until(gw::Focus{true}));
    (void)gw::take_keys();
    const auto tapped = [&](std::uint8_t vk) {
        std::this_thread::sleep_for(100ms); // the press and the release both queued
        for (int i = 0; i < 200; ++i) {
            gw::pump_messages(*window_);
            // Reading the table also uses up the taps, so the caller's second read must find 0.
            if (const auto keys = gw::take_keys(); keys[vk]) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    for (const auto& [name, vk] : {std::pair{"F3", 0x72}, {"Escape", 0x1B}, {"z", 0x5A}}) {
        tool({"xdotool", "key", name});
        EXPECT_TRUE(tapped(static_cast<std::uint8_t>(vk))) << name;
        // keys_down() shows what is held at this moment, so a finished tap is missing there
        // although take_keys() reported it.
        EXPECT_EQ(gw::keys_down()[vk], 0) << name; // released already
        gw::pump_messages(*window_);
        EXPECT_EQ(gw::take_keys()[vk], 0) << name; // seen once
    }
    // The tap waits in the queue, unpumped, until the window is hidden. pump_until() then handles
    // the press, the release and the focus loss without reading the table, so a 0 afterwards means
    // the focus loss dropped the tap.
    tool({"xdotool", "key", "z"});
    std::this_thread::sleep_for(100ms);
    gw::hide(*window_);
    EXPECT_TRUE(pump_until(gw::Focus{false}));
    EXPECT_EQ(gw::take_keys()[0x5A], 0);
}

} // namespace
