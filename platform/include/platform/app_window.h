// The program's own top-level window on the desktop (the stand-in for the host window found by
// its class and title): the monitor that shows it, bringing it to the front, and placing another
// window (a started game's) on its monitor. Uses the X
// display of $DISPLAY, through libX11 and libXrandr opened at run time; without a display, or
// without the libraries, there is no window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vt::platform {

// left, top, right, bottom in screen pixels.
using Rect = std::array<std::int32_t, 4>;

// A top-level window of the desktop (an X window id).
using WindowHandle = std::uint64_t;

// Where a window is: its rectangle on the screen, the whole rectangle of the monitor holding most
// of it (the nearest monitor when it lies on none), and the window manager's state of it.
struct WindowPlace {
    Rect frame{};
    Rect monitor{};
    bool minimised = false;
    bool maximised = false;
    bool operator==(const WindowPlace&) const = default;
};

class AppWindow {
  public:
    virtual ~AppWindow() = default;
    // The window "Vantrel" of this process; none without such a window.
    virtual std::optional<WindowHandle> find();
    // The monitor of find()'s window; none without such a window.
    virtual std::optional<Rect> monitor();
    // Un-minimises the window and asks the window manager to activate it; false without one.
    virtual bool raise();
    // Where a window is; none when it is gone (or there is no display).
    virtual std::optional<WindowPlace> place_of(WindowHandle window);
    // Puts window at frame: a maximised one leaves that state first and is maximised again after
    // (the window manager then fills its new monitor with it). False without a display.
    virtual bool place(WindowHandle window, const Rect& frame, bool maximised);
    // The desktop's.
    static AppWindow& desktop();
};

} // namespace vt::platform
