// A launched game's window on a real desktop: Xvfb split into two monitors by xrandr, openbox as
// the window manager, this process's window "Vantrel" on the left one, and the fake launcher's
// python3-tk game window opening on the right one. The watch moves it onto the left monitor and
// activates it once (xdotool reads where it is and which window has the focus).
#include "pcgames/launch.h"
#include "play_rig.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <xcb/xcb.h>

#include <cstring>
#include <thread>

namespace vt::pcgames {
namespace {

using namespace std::chrono_literals;
using test::events_named;

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f))
            out += buf;
        ::pclose(f);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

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

// This process's window, titled as the program's, at a place it asks for.
class ProgramWindow {
  public:
    ProgramWindow(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height)
        : c_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            7, "Vantrel");
        auto* atom =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 11, "_NET_WM_PID"), nullptr);
        const auto pid = std::uint32_t(::getpid());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        std::free(atom);
        // WM_NORMAL_HINTS: USPosition | USSize, then x, y, width and height.
        std::uint32_t hints[18] = {1 | 2, std::uint32_t(x), std::uint32_t(y), width, height};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(c_, id_);
        xcb_flush(c_);
    }
    ~ProgramWindow() { xcb_disconnect(c_); }
    std::uint32_t id() const { return id_; }

  private:
    xcb_connection_t* c_;
    std::uint32_t id_ = 0;
};

TEST(PcGamesOnTheDesktop, TheGamesWindowMovesToTheProgramsMonitorAndIsActivatedOnce) {
    const auto tk = output_of("python3 -c 'import sys, tkinter; print(sys.executable)' 2>/dev/null");
    if (tk.empty()) GTEST_SKIP() << "no python3 with Tk";
    test::XServer x("Xvfb", test::XServer::xvfb_args());
    ASSERT_FALSE(x.display().empty()) << "Xvfb didn't start";
    ::setenv("DISPLAY", x.display().c_str(), 1);
    Openbox openbox;
    ASSERT_TRUE(test::eventually([] {
        return output_of("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
               std::string::npos;
    }));
    // Made while openbox holds the server (Xvfb forgets them when its last client leaves).
    ASSERT_EQ(output_of("xrandr --setmonitor left 640/170x720/190+0+0 screen >/dev/null && "
                        "xrandr --setmonitor right 640/170x720/190+640+0 none >/dev/null && "
                        "xrandr --listmonitors | head -1"),
              "Monitors: 2");
    ProgramWindow own(100, 100, 400, 300);
    ASSERT_TRUE(test::eventually([&] { return platform::AppWindow::desktop().find() == own.id(); }));

    test::PlayRig r;
    r.state->desktop = nullptr; // the real desktop
    r.add("epic", "E1");
    r.scenario({{"legendary launch E1",
                 {{"game",
                   {{"python", tk},
                    {"window", {{"title", "pcgame-window"}, {"geometry", "300x200+800+100"}}}}}}}});
    EXPECT_EQ(r.rig.text("pcgames.launch", {{"store", "epic"}, {"id", "E1"}}), "null");
    std::string game;
    ASSERT_TRUE(test::eventually([&] {
        game = output_of("xdotool search --name pcgame-window");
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
    })) << (place ? place->frame[0] : -1) << "," << (place ? place->frame[1] : -1);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->monitor, (platform::Rect{0, 0, 640, 720}));
    EXPECT_TRUE(test::eventually([&] { return output_of("xdotool getactivewindow") == game; }));

    // Once only: the program's window taken to the front stays there while the game runs on.
    output_of("xdotool windowactivate " + std::to_string(own.id()));
    ASSERT_TRUE(test::eventually(
        [&] { return output_of("xdotool getactivewindow") == std::to_string(own.id()); }));
    std::this_thread::sleep_for(2500ms); // more than two of the watch's passes
    EXPECT_EQ(output_of("xdotool getactivewindow"), std::to_string(own.id()));

    EXPECT_EQ(r.rig.text("pcgames.stop", {{"store", "epic"}, {"id", "E1"}}), "null");
    ASSERT_TRUE(test::eventually([&] { return !events_named("pcgameEnded").empty(); },
                                 std::chrono::seconds(20)));
    EXPECT_EQ(events_named("pcgameEnded").front()["error"], nullptr);
}

} // namespace
} // namespace vt::pcgames
