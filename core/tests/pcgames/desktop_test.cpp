// A launched game's window on a real desktop: Xvfb split into two monitors by xrandr, openbox as
// the window manager, this process's window "Vantrel" on the left one, and the fake launcher's
// python3-tk game window opening on the right one. The watch moves it onto the left monitor and
// activates it once (xdotool reads where it is and which window has the focus).
#include "pcgames/launch.h"
#include "play_rig.h"
#include "support/program_output.h"
#include "support/x_server.h"
#include "support/x_window.h"

#include <gtest/gtest.h>

#include <spawn.h>

#include <atomic>
#include <memory>

namespace vt::pcgames {
namespace {

using namespace std::chrono_literals;
using test::events_named;

// The command's output without its last line end.
std::string answer(const std::string& command) {
    auto out = test::output_of(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The real desktop, counting the watch's passes: each pass while the game runs lists the
// desktop's windows once.
class CountingDesktop : public platform::AppWindow {
  public:
    std::vector<platform::TopWindow> top_windows() override {
        ++listed;
        return AppWindow::top_windows();
    }
    std::atomic<int> listed{0};
};

// The window manager, ended with the test.
class Openbox {
  public:
    Openbox() {
        std::vector<std::string> argv{"openbox", "--sm-disable"};
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::posix_spawnp(&pid_, "openbox", nullptr, nullptr, args.data(), environ);
    }
    ~Openbox() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
};

TEST(PcGamesOnTheDesktop, TheGamesWindowMovesToTheProgramsMonitorAndIsActivatedOnce) {
    const auto tk = answer("python3 -c 'import sys, tkinter; print(sys.executable)' 2>/dev/null");
    if (tk.empty()) GTEST_SKIP() << "no python3 with Tk";
    test::XServer x("Xvfb", test::XServer::xvfb_args());
    ASSERT_FALSE(x.display().empty()) << "Xvfb didn't start";
    ::setenv("DISPLAY", x.display().c_str(), 1);
    // A connection held for the whole test, asked again until the server takes it: a server
    // that is busy starting (or on a machine where other servers start) can turn away the
    // first, and openbox gives up at once.
    xcb_connection_t* hold = nullptr;
    ASSERT_TRUE(test::eventually([&] {
        if (hold) xcb_disconnect(hold);
        hold = xcb_connect(nullptr, nullptr);
        return xcb_connection_has_error(hold) == 0;
    })) << "no connection to "
        << x.display();
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> held(hold, xcb_disconnect);
    Openbox openbox;
    ASSERT_TRUE(test::eventually([] {
        return answer("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
               std::string::npos;
    }));
    // Made while openbox holds the server (Xvfb forgets them when its last client leaves).
    ASSERT_EQ(answer("xrandr --setmonitor left 640/170x720/190+0+0 screen >/dev/null && "
                     "xrandr --setmonitor right 640/170x720/190+640+0 none >/dev/null && "
                     "xrandr --listmonitors | head -1"),
              "Monitors: 2");
    test::OwnWindow own("Vantrel",
                        {.x = 100, .y = 100, .width = 400, .height = 300, .asked = true});
    ASSERT_TRUE(
        test::eventually([&] { return platform::AppWindow::desktop().find() == own.id(); }));

    CountingDesktop desktop; // outlives the rig, which ends the game and so the watch
    test::PlayRig r;
    r.state->desktop = &desktop;
    r.state->watch_pace = {.unseen = 50ms, .seen = 100ms};
    r.add("epic", "E1");
    r.scenario({{"legendary launch E1",
                 {{"game",
                   {{"python", tk},
                    {"window", {{"title", "pcgame-window"}, {"geometry", "300x200+800+100"}}}}}}}});
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "epic"}, {"id", "E1"}}), "null");
    std::string game;
    ASSERT_TRUE(test::eventually([&] {
        game = answer("xdotool search --name pcgame-window");
        game = game.substr(0, game.find('\n'));
        return !game.empty();
    }));
    // Centred on the left monitor, its size kept (as the window reads its own area), and in front.
    const int left = (640 - 300) / 2, top = (720 - 200) / 2;
    const platform::Rect centred{left, top, left + 300, top + 200};
    std::optional<platform::WindowPlace> place;
    EXPECT_TRUE(test::eventually([&] {
        place = platform::AppWindow::desktop().place_of(std::stoul(game));
        return place && place->frame == centred;
    })) << (place ? place->frame[0] : -1)
        << "," << (place ? place->frame[1] : -1);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->monitor, (platform::Rect{0, 0, 640, 720}));
    EXPECT_TRUE(test::eventually([&] { return answer("xdotool getactivewindow") == game; }));

    // Once only: the program's window taken to the front stays there while the game runs on.
    answer("xdotool windowactivate " + std::to_string(own.id()));
    ASSERT_TRUE(test::eventually(
        [&] { return answer("xdotool getactivewindow") == std::to_string(own.id()); }));
    const int listed = desktop.listed;
    ASSERT_TRUE(test::eventually([&] { return desktop.listed > listed + 2; }))
        << "more than two of the watch's passes";
    EXPECT_EQ(answer("xdotool getactivewindow"), std::to_string(own.id()));

    EXPECT_EQ(r.rig.text("pcgames.stop", {{"store", "epic"}, {"id", "E1"}}), "null");
    ASSERT_TRUE(test::eventually([&] { return !events_named("pcgameEnded").empty(); },
                                 std::chrono::seconds(20)));
    EXPECT_EQ(events_named("pcgameEnded").front()["error"], nullptr);
}

} // namespace
} // namespace vt::pcgames
