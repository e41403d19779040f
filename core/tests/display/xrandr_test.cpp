// Refresh-rate matching on a real X server with real modes (Xorg's dummy driver): the display
// found by this process's window, its rates at the current size, the switch and the restore,
// through the command rows as the interface reaches them and read back with xrandr.

#include "dispatch/command_table.h"
#include "display/commands.h"
#include "platform/displays.h"
#include "runtime/async.h"
#include "xorg_dummy.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {
namespace {

class XrandrTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new test::XorgDummy;
        if (!server_->display().empty()) {
            ::setenv("DISPLAY", server_->display().c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(server_->display().empty()) << "Xorg with the dummy driver didn't start";
    }

    Outcome call(const std::string& name, Json args = Json::object()) {
        return async::block_on(dispatch::dispatch(table_, {++id_, name, std::move(args), ""}));
    }

    static test::XorgDummy* server_;
    std::shared_ptr<dispatch::CommandTable> table_ = [this] {
        auto t = std::make_shared<dispatch::CommandTable>();
        display::register_commands(*t, {&platform::system_displays(), &saved_,
                                        [this](std::string_view l) { log_.emplace_back(l); }});
        return t;
    }();
    display::SavedDevice saved_;
    std::vector<std::string> log_;
    std::int64_t id_ = 0;
};
test::XorgDummy* XrandrTest::server_ = nullptr;

// Runs first: until the program has a window, there is no display to switch.
TEST_F(XrandrTest, AWithoutOwnWindowNothingChanges) {
    EXPECT_FALSE(platform::system_displays().own_window_modes());
    EXPECT_EQ(call("display.matchRate", {{"fps", 23.976}})->dump(), R"({"changed":false})");
}

TEST_F(XrandrTest, ModesOfTheCurrentSizeOnly) {
    ASSERT_TRUE(server_->show_own_window());
    const auto modes = platform::system_displays().own_window_modes();
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->device, "DUMMY0");
    EXPECT_EQ(modes->current_rate, 60u);
    // 59.94 Hz lists as 59, and so does Xorg's own 1920x1080 mode at 59.96; the 1280x720 modes
    // (30 Hz among them) and the other defaults (75 and 85 Hz) are another size.
    EXPECT_EQ(modes->rates, (std::vector<std::uint32_t>{23, 24, 50, 59, 60}));
}

TEST_F(XrandrTest, FilmModeAndBack) {
    ASSERT_TRUE(server_->show_own_window());
    ASSERT_EQ(server_->current_mode(), "1920x1080_60");
    EXPECT_EQ(call("display.matchRate", {{"fps", 23.976}})->dump(),
              R"({"changed":true,"from":60,"to":23})");
    EXPECT_EQ(server_->current_mode(), "1920x1080_23.976");
    EXPECT_EQ(log_, std::vector<std::string>{"refresh rate: 23.976 fps, 60 Hz -> 23 Hz (done)"});
    EXPECT_EQ(*call("display.restoreRate"), Json(true));
    EXPECT_EQ(server_->current_mode(), "1920x1080_60");
}

TEST_F(XrandrTest, TwoSwitchesThenTwoRestores) {
    ASSERT_TRUE(server_->show_own_window());
    ASSERT_EQ(server_->current_mode(), "1920x1080_60");
    EXPECT_EQ(call("display.matchRate", {{"fps", 24}})->dump(),
              R"({"changed":true,"from":60,"to":24})");
    EXPECT_EQ(server_->current_mode(), "1920x1080_24");
    // (25 fps would stay: 24 + 1 counts as 25 Hz.)
    EXPECT_EQ(call("display.matchRate", {{"fps", 50}})->dump(),
              R"({"changed":true,"from":24,"to":50})");
    EXPECT_EQ(server_->current_mode(), "1920x1080_50");
    EXPECT_EQ(*call("display.restoreRate"), Json(true));
    EXPECT_EQ(server_->current_mode(), "1920x1080_60") << "the mode before the first switch";
    EXPECT_EQ(*call("display.restoreRate"), Json(false));
    EXPECT_EQ(server_->current_mode(), "1920x1080_60");
}

} // namespace
} // namespace vt
