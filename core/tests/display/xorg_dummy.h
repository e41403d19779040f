// A real X server with real display modes for the refresh-rate tests: Xorg with the dummy
// driver, its configuration written here with 1920x1080 modelines at 60, 59.94, 50, 24 and
// 23.976 Hz (plus a 1280x720 one and Xorg's own defaults), on a display number Xorg picks.
// Xvfb has one fixed mode, so it can't stand in. Needs root (as the tests run) to load a
// configuration from an absolute path.
#pragma once

#include "support/scratch.h"
#include "support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vt::test {

inline constexpr const char* kDummyConfig = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1920x1080_60" 148.5 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1920x1080_59.94" 148.352 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1920x1080_50" 148.5 1920 2448 2492 2640 1080 1084 1089 1125 +hsync +vsync
  Modeline "1920x1080_24" 74.25 1920 2558 2602 2750 1080 1084 1089 1125 +hsync +vsync
  Modeline "1920x1080_23.976" 74.176 1920 2558 2602 2750 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x720_60" 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
  Modeline "1280x720_30" 37.125 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080_60" "1920x1080_59.94" "1920x1080_50" "1920x1080_24" "1920x1080_23.976" "1280x720_60" "1280x720_30"
    Virtual 1920 1080
  EndSubSection
EndSection
)";

class XorgDummy {
  public:
    XorgDummy()
        : config_((spit(dir_ / "xorg.conf", kDummyConfig), dir_ / "xorg.conf")),
          server_("Xorg", {"-config", config_.string(), "-logfile", (dir_ / "xorg.log").string(),
                           "-noreset", "-nolisten", "tcp"}) {}
    ~XorgDummy() {
        if (window_) XCloseDisplay(window_);
    }
    XorgDummy(const XorgDummy&) = delete;
    XorgDummy& operator=(const XorgDummy&) = delete;

    // ":N", empty when the server didn't start.
    const std::string& display() const { return server_.display(); }

    // A mapped window of this process (its _NET_WM_PID set), as the program's window is.
    bool show_own_window() {
        if (window_) return true;
        window_ = XOpenDisplay(display().c_str());
        if (!window_) return false;
        const Window w =
            XCreateSimpleWindow(window_, DefaultRootWindow(window_), 100, 100, 640, 360, 0, 0, 0);
        const long pid = ::getpid();
        XChangeProperty(window_, w, XInternAtom(window_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(window_, w);
        XSync(window_, False);
        return true;
    }

    // The current mode's name as xrandr reads it back ("1920x1080_60").
    std::string current_mode() const {
        const std::string command = "DISPLAY=" + display() + " xrandr 2>/dev/null";
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            std::array<char, 512> line{};
            while (std::fgets(line.data(), line.size(), p)) {
                std::string text(line.data());
                if (text.find('*') == std::string::npos || text.rfind("   ", 0) != 0) continue;
                const auto start = text.find_first_not_of(' ');
                out = text.substr(start, text.find(' ', start) - start);
            }
            ::pclose(p);
        }
        return out;
    }

  private:
    ScratchDir dir_;
    fs::path config_;
    XServer server_;
    Display* window_ = nullptr;
};

} // namespace vt::test
