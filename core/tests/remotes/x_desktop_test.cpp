// The engine on a real X desktop (run by xvfb-run, with openbox as the window manager): whether
// the program is in front, read from the window manager, and the volume keys it presses, seen by
// xev.
#include "dispatch/bridge.h"
#include "remotes/engine.h"
#include "support/capture.h"
#include "support/program_output.h"
#include "support/scratch.h"
#include "support/x_window.h"

#include "platform/app_window.h"
#include "platform/foreground.h"
#include "platform/window_move.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vt::remotes {
namespace {

using namespace std::chrono_literals;
using test::output_of;
using test::OwnWindow;
using test::Where;

template <class P> bool eventually(P pred) {
    for (int i = 0; i < 500; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A program of the test's, ended with it; its output into a file when one is given.
class Program {
  public:
    Program(std::vector<std::string> argv, const std::filesystem::path& out = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!out.empty())
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

  private:
    pid_t pid_ = -1;
};

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kRemote = "bluetooth:1234:0001:tv remote";

TEST(RemotesOnTheDesktop, TheActiveWindowDecidesAndVolumeKeysReachTheDesktop) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    {
        // Without a display there is no answer, so the interface's focus report decides.
        const std::string display = std::getenv("DISPLAY");
        unsetenv("DISPLAY");
        EXPECT_EQ(platform::make_foreground()->own_window_active(), std::nullopt);
        setenv("DISPLAY", display.c_str(), 1);
    }
    bridge::set_poster(&test::Capture::post);
    bridge::set_port(3);
    Remotes remotes; // the desktop's own foreground and key injection
    std::vector<std::string> lines;
    std::mutex lines_lock;
    remotes.log = [&](std::string_view line) {
        std::lock_guard guard(lines_lock);
        lines.emplace_back(line);
    };
    remotes.registry.live[kRemote] = {.id = kRemote, .name = "TV Remote", .vendor = 0x1234};
    remotes.registry.saved[kRemote].mappings["consumer:00e9"] = "volumeUp";
    remotes.registry.saved[kRemote].seen = {"consumer:00e9", "consumer:0042"};
    // No window manager yet: the desktop can't say, and the interface's report counts.
    EXPECT_TRUE(app_in_front(remotes));
    remotes.registry.focused = false;
    EXPECT_FALSE(app_in_front(remotes));

    test::ScratchDir dir;
    Program openbox({"openbox", "--sm-disable"});
    ASSERT_TRUE(eventually([] {
        return output_of("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
               std::string::npos;
    }));
    OwnWindow own;
    ASSERT_NE(output_of("xdotool search --sync --name remotes-own-window"), "");
    // Under load the window manager may not manage the window yet when first asked: ask again
    // every half second while waiting.
    ASSERT_TRUE(eventually([&, tries = 0]() mutable {
        if (tries++ % 50 == 0) output_of("xdotool windowactivate " + std::to_string(own.id()));
        return app_in_front(remotes);
    })) << "our window is in front";

    // xev reads the keys our window receives.
    Program xev({"stdbuf", "-oL", "xev", "-id", std::to_string(own.id()), "-event", "keyboard"},
                dir / "xev.log");
    // xev -id prints nothing until an event comes: give it time to select the window's keys.
    std::this_thread::sleep_for(700ms);
    test::Capture::instance().clear();
    EXPECT_EQ(handle_button(remotes, {kRemote, "consumer:00e9", {}, true}), Verdict::Pass);
    EXPECT_EQ(handle_button(remotes, {kRemote, "consumer:00e9", {}, false}), Verdict::Pass);
    std::string seen;
    ASSERT_TRUE(eventually([&] {
        seen = read_all(dir / "xev.log");
        return seen.find("KeyRelease") != std::string::npos;
    })) << seen;
    EXPECT_NE(seen.find("XF86AudioRaiseVolume"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("KeyPress", seen.find("KeyPress") + 1), std::string::npos)
        << "one stroke for a press and its release: " << seen;

    // Another program's window in front: the button is ignored, and says so.
    Program other({"xev", "-geometry", "200x200+400+0", "-name", "other-program"});
    ASSERT_NE(output_of("xdotool search --sync --name other-program"), "");
    output_of("xdotool search --name other-program windowactivate --sync");
    ASSERT_TRUE(eventually([&] { return !app_in_front(remotes); }));
    {
        std::lock_guard guard(lines_lock);
        lines.clear();
    }
    EXPECT_EQ(handle_button(remotes, {kRemote, "consumer:0042", {}, true}), Verdict::Pass);
    std::lock_guard guard(lines_lock);
    EXPECT_EQ(lines, std::vector<std::string>{"ignored " + kRemote +
                                              " consumer:0042 (Vantrel isn't in front)"});
}

// Xvfb has one monitor: this desktop splits its screen into two halves side by side, and reads
// and places the windows on the real one.
class TwoHalves : public platform::AppWindow {
  public:
    std::optional<platform::WindowPlace> place_of(platform::WindowHandle window) override {
        auto place = AppWindow::place_of(window);
        if (place)
            place->monitor = (place->frame[0] + place->frame[2]) / 2 < 640
                                 ? platform::Rect{0, 0, 640, 720}
                                 : platform::Rect{640, 0, 1280, 720};
        return place;
    }
};

// The program's window found among the desktop's, and a game's window (another program's)
// moved onto its monitor through the window manager.
TEST(RemotesOnTheDesktop, AGamesWindowMovesToTheProgramsMonitor) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    Program openbox({"openbox", "--sm-disable"});
    ASSERT_TRUE(eventually([] {
        return output_of("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
               std::string::npos;
    }));
    EXPECT_EQ(platform::find_app_window(), std::nullopt);
    Program other({"xev", "-name", "Vantrel"});
    ASSERT_NE(output_of("xdotool search --sync --name Vantrel"), "");
    EXPECT_EQ(platform::find_app_window(), std::nullopt) << "another program's window isn't ours";
    OwnWindow own("Vantrel", {.x = 0, .y = 0, .width = 400, .height = 300, .asked = true});
    ASSERT_TRUE(eventually([&] { return platform::find_app_window() == own.id(); }));
    // A game's window, as another process's; "Vantrel" in its title doesn't make it ours.
    OwnWindow game("Vantrel", {.x = 800, .y = 100, .width = 300, .height = 200, .asked = true}, 1);
    const platform::WindowHandle game_id = game.id();
    EXPECT_EQ(platform::find_app_window(), own.id());
    auto& desktop = platform::AppWindow::desktop();
    // Both on Xvfb's one monitor: nothing to do.
    EXPECT_FALSE(platform::move_window_to_app_monitor(game_id, own.id()));
    EXPECT_FALSE(platform::move_window_to_app_monitor(0x7fffff, own.id()))
        << "a window that is gone";

    TwoHalves halves;
    ASSERT_TRUE(eventually([&] {
        const auto game_place = halves.place_of(game_id), own_place = halves.place_of(own.id());
        return game_place && game_place->monitor[0] == 640 && own_place &&
               own_place->monitor[0] == 0;
    }));
    const auto before = desktop.place_of(game_id);
    ASSERT_TRUE(before);
    EXPECT_TRUE(platform::move_window_to_app_monitor(game_id, own.id(), halves));
    // Its size kept and centred on the left half.
    const int width = before->frame[2] - before->frame[0];
    const int height = before->frame[3] - before->frame[1];
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    const int left = (640 - width) / 2, top = (720 - height) / 2;
    const platform::Rect centred{left, top, left + width, top + height};
    EXPECT_TRUE(eventually([&] {
        const auto place = desktop.place_of(game_id);
        return place && place->frame == centred;
    })) << desktop.place_of(game_id).value_or(platform::WindowPlace{}).frame[0];
    EXPECT_FALSE(platform::move_window_to_app_monitor(game_id, own.id(), halves))
        << "already there";
}

} // namespace
} // namespace vt::remotes
