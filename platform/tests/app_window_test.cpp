// The program's window on an X display: runs under xvfb-run (one 1280x720 screen) and starts
// openbox itself, so iconifying and activating go through a real window manager.
#include "platform/app_window.h"
#include "platform/displays.h"

// gtest before Xlib, whose macros (None, Bool, Status) would otherwise rewrite gtest's names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace vt::platform;
using namespace std::chrono_literals;

namespace {

// Polls until test holds, every 50 ms, at most `polls` times.
template <class Test> bool eventually(Test test, int polls = 200) {
    for (int i = 0; i < polls; ++i) {
        if (test()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class DesktopWindow : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
        // Xvfb resets when its last client leaves (the test before this one: its window, openbox
        // and this connection) and refuses connections until it has: asked again meanwhile. Once
        // this connection holds, openbox can't meet a reset.
        ASSERT_TRUE(eventually([&] { return (display_ = XOpenDisplay(nullptr)) != nullptr; }))
            << "no display";
        wm_ = fork();
        if (wm_ == 0) {
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(eventually([&] {
            Atom type;
            int format;
            unsigned long count = 0, after;
            unsigned char* data = nullptr;
            XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &after, &data);
            if (data) XFree(data);
            return count == 1;
        })) << "openbox didn't start";
        // It names itself before it manages windows, and a window mapped meanwhile stays
        // unmanaged: ready once a probe window mapped afresh is shown.
        bool ready = false;
        for (int round = 0; round < 20 && !ready; ++round) {
            const Window probe = open("probe", 0, 0, 10, 10);
            ready = eventually([&] { return viewable(probe); }, 25);
            XDestroyWindow(display_, probe);
            window_ = 0;
        }
        ASSERT_TRUE(ready) << "openbox manages nothing";
    }
    void TearDown() override {
        if (window_) XDestroyWindow(display_, window_);
        if (display_) XCloseDisplay(display_);
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
    }

    // A top-level window of this process with the title and geometry given.
    Window open(const char* title, int x, int y, unsigned w, unsigned h) {
        Window win =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, w, h, 0, 0, 0);
        XStoreName(display_, win, title);
        const unsigned long pid = unsigned(getpid());
        XChangeProperty(display_, win, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = int(w);
        hints.height = int(h);
        XSetWMNormalHints(display_, win, &hints);
        XMapWindow(display_, win);
        XSync(display_, False);
        window_ = win;
        return win;
    }

    bool viewable(Window win) {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, win, &a);
        return a.map_state == IsViewable;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    pid_t wm_ = -1;
};

TEST_F(DesktopWindow, MonitorIsTheScreenHoldingTheWindowAndRaiseRestoresIt) {
    EXPECT_EQ(AppWindow::desktop().monitor(), std::nullopt); // no window of ours yet
    EXPECT_FALSE(AppWindow::desktop().raise());
    open("Something else", 10, 10, 100, 100);
    EXPECT_EQ(AppWindow::desktop().monitor(), std::nullopt); // ours, but not titled "Vantrel"
    XDestroyWindow(display_, window_);

    const Window win = open("Vantrel", 100, 80, 640, 360);
    ASSERT_TRUE(eventually([&] { return viewable(win); }));
    EXPECT_EQ(AppWindow::desktop().monitor(), (Rect{0, 0, 1280, 720}));

    XIconifyWindow(display_, win, DefaultScreen(display_));
    XSync(display_, False);
    ASSERT_TRUE(eventually([&] { return !viewable(win); }));
    EXPECT_TRUE(AppWindow::desktop().raise());
    EXPECT_TRUE(eventually([&] { return viewable(win); }));
}

// Where a window is, read back from the window manager's desktop, and placing it there: the
// position of its own area (whatever frame openbox draws), its size, and the maximised state
// kept across a move.
TEST_F(DesktopWindow, FindsItReadsWhereAWindowIsAndPlacesIt) {
    auto& desktop = AppWindow::desktop();
    EXPECT_EQ(desktop.find(), std::nullopt);
    const Window win = open("Vantrel", 100, 80, 640, 360);
    ASSERT_TRUE(eventually([&] { return viewable(win); }));
    EXPECT_EQ(desktop.find(), WindowHandle(win));
    auto place = desktop.place_of(win);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->frame[2] - place->frame[0], 640);
    EXPECT_EQ(place->frame[3] - place->frame[1], 360);
    EXPECT_EQ(place->monitor, (Rect{0, 0, 1280, 720}));
    EXPECT_FALSE(place->minimised);
    EXPECT_FALSE(place->maximised);

    const Rect moved{200, 150, 700, 450};
    EXPECT_TRUE(desktop.place(win, moved, false));
    EXPECT_TRUE(eventually([&] {
        place = desktop.place_of(win);
        return place && place->frame == moved;
    })) << place->frame[0]
        << "," << place->frame[1];

    // A maximised window is placed as one: restored, moved, maximised again.
    EXPECT_TRUE(desktop.place(win, moved, true));
    ASSERT_TRUE(eventually([&] {
        place = desktop.place_of(win);
        return place && place->maximised;
    }));
    EXPECT_TRUE(desktop.place(win, Rect{10, 20, 410, 320}, true));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(eventually([&] {
        place = desktop.place_of(win);
        return place && place->maximised;
    }));

    XIconifyWindow(display_, win, DefaultScreen(display_));
    XSync(display_, False);
    EXPECT_TRUE(eventually([&] {
        place = desktop.place_of(win);
        return place && place->minimised;
    }));

    XDestroyWindow(display_, win);
    XSync(display_, False);
    window_ = 0;
    EXPECT_EQ(desktop.place_of(win), std::nullopt);
    EXPECT_EQ(desktop.find(), std::nullopt);
}

// The window manager's list of top-level windows: whose each is, and what tells a program's main
// window from its dialogs, tool windows and hidden ones; a minimised one restored, another
// activated.
TEST_F(DesktopWindow, ListsTopLevelWindowsRestoresAndActivates) {
    auto& desktop = AppWindow::desktop();
    const auto atom = [&](const char* name) { return XInternAtom(display_, name, False); };
    const Window main = open("main", 0, 0, 300, 200);
    const Window dialog = open("dialog", 10, 10, 300, 200);
    XSetTransientForHint(display_, dialog, main);
    const auto tool =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 20, 20, 300, 200, 0, 0, 0);
    const Atom utility = atom("_NET_WM_WINDOW_TYPE_UTILITY");
    XChangeProperty(display_, tool, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&utility), 1);
    XMapWindow(display_, tool);
    const Window small = open("small", 400, 400, 120, 90);
    XSync(display_, False);
    window_ = 0;
    ASSERT_TRUE(eventually([&] { return desktop.top_windows().size() == 4; }))
        << desktop.top_windows().size();
    const auto find = [&](Window w) {
        for (const auto& t : desktop.top_windows())
            if (t.handle == WindowHandle(w)) return t;
        return TopWindow{};
    };
    EXPECT_EQ(find(main).pid, std::uint32_t(getpid()));
    EXPECT_TRUE(find(main).visible);
    EXPECT_FALSE(find(main).owned || find(main).tool || find(main).minimised);
    EXPECT_EQ(find(main).frame[2] - find(main).frame[0], 300);
    EXPECT_EQ(find(main).frame[3] - find(main).frame[1], 200);
    EXPECT_TRUE(find(dialog).owned);
    EXPECT_TRUE(find(tool).tool);
    EXPECT_EQ(find(tool).pid, 0u) << "it doesn't say whose it is";
    EXPECT_EQ(find(small).frame[2] - find(small).frame[0], 120);

    XIconifyWindow(display_, main, DefaultScreen(display_));
    XSync(display_, False);
    ASSERT_TRUE(eventually([&] { return find(main).minimised; }));
    EXPECT_TRUE(find(main).visible) << "minimised still counts as shown";
    EXPECT_TRUE(desktop.restore(main));
    EXPECT_TRUE(eventually([&] { return viewable(main) && !find(main).minimised; }));

    const auto active = [&] {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        Window w = 0;
        XGetWindowProperty(display_, DefaultRootWindow(display_), atom("_NET_ACTIVE_WINDOW"), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data);
        if (data && count == 1) w = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return w;
    };
    EXPECT_TRUE(desktop.activate(small));
    EXPECT_TRUE(eventually([&] { return active() == small; }));
    EXPECT_TRUE(desktop.activate(main));
    EXPECT_TRUE(eventually([&] { return active() == main; }));
    for (const Window w : {main, dialog, tool, small})
        XDestroyWindow(display_, w);
    XSync(display_, False);
}

// Questions asked from several threads at once, as the game watch and the display-mode switch ask
// them: each on a connection of its own that XRandR is asked on. Its per-connection records are
// kept in a list read without a lock, so unserialised questions corrupt the heap within a few
// hundred rounds; every answer here stays right and the process whole.
TEST_F(DesktopWindow, QuestionsFromSeveralThreadsAtOnceKeepTheProcessWhole) {
    const Window win = open("Vantrel", 100, 80, 640, 360);
    ASSERT_TRUE(eventually([&] { return viewable(win); }));
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < 4; ++t)
        askers.emplace_back([&, t] {
            for (int round = 0; round < 400; ++round) {
                if (t == 3) {
                    if (!system_displays().own_window_modes()) ++wrong;
                } else if (t == 2) {
                    const auto place = AppWindow::desktop().place_of(win);
                    if (!place || place->monitor != Rect{0, 0, 1280, 720}) ++wrong;
                } else if (AppWindow::desktop().monitor() != Rect{0, 0, 1280, 720}) {
                    ++wrong;
                }
            }
        });
    for (auto& asker : askers)
        asker.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(NoDisplay, HasNoWindow) {
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::unsetenv("DISPLAY");
    EXPECT_EQ(AppWindow::desktop().monitor(), std::nullopt);
    EXPECT_FALSE(AppWindow::desktop().raise());
    EXPECT_EQ(AppWindow::desktop().find(), std::nullopt);
    EXPECT_EQ(AppWindow::desktop().place_of(1), std::nullopt);
    EXPECT_FALSE(AppWindow::desktop().place(1, Rect{0, 0, 10, 10}, false));
    EXPECT_TRUE(AppWindow::desktop().top_windows().empty());
    EXPECT_FALSE(AppWindow::desktop().restore(1));
    EXPECT_FALSE(AppWindow::desktop().activate(1));
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
}

} // namespace
