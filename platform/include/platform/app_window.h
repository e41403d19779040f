// The program's own top-level window on the desktop (the stand-in for the host window found by
// its class and title): the monitor that shows it, bringing it to the front, and placing another
// window (a started game's) on its monitor. Uses the X
// display of $DISPLAY, through libX11 and libXrandr opened at run time; without a display, or
// without the libraries, there is no window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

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

// A top-level window that the window manager lists (_NET_CLIENT_LIST), with what tells a
// program's main window from its other windows.
struct TopWindow {
    WindowHandle handle = 0;
    std::uint32_t pid = 0; // _NET_WM_PID; 0 when the window doesn't say
    bool visible = false;  // shown, or minimised (not withdrawn)
    bool owned = false;    // WM_TRANSIENT_FOR names another window
    bool tool = false;     // a utility window, or one kept off the taskbar
    Rect frame{};          // empty when it can't be read
    bool minimised = false;
    bool operator==(const TopWindow&) const = default;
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
    // Every top-level window, in the window manager's order; empty without a display or a
    // window manager that lists them.
    virtual std::vector<TopWindow> top_windows();
    // Shows a minimised window again; false without a display.
    virtual bool restore(WindowHandle window);
    // Asks the window manager to bring the window to the front and give it the focus; false
    // without a display.
    virtual bool activate(WindowHandle window);
    // The desktop's.
    static AppWindow& desktop();
};

} // namespace vt::platform
