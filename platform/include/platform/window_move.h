// Where a started game's window goes so that it shows on the monitor of the program's window:
// the placement worked out from rectangles alone, so the window calls around it stay thin.
#pragma once

#include "platform/app_window.h"

#include <optional>

namespace vt::platform {

// A rectangle by its sides, in screen pixels (platform::Rect's four numbers by name).
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Box&) const = default;
};

struct WindowFacts {
    Box window_monitor; // the full rectangle of the monitor the window is on
    Box app_monitor;    // that of the program window's monitor
    Box window;         // the window's rectangle (empty when it could not be read)
    bool minimised = false;
};

// The window's new rectangle, or none when it stays: it is minimised or already on the
// program's monitor. A window that fills its monitor (within 2 pixels each way) fills the
// target; any other keeps its size, capped at the target's, and is centred on it.
std::optional<Box> window_move_target(const WindowFacts& facts);

// The program's main window; none without one.
std::optional<WindowHandle> find_app_window(AppWindow& desktop = AppWindow::desktop());

// Moves window (a started game's) onto the monitor of app_window as window_move_target places
// it, a maximised one maximised again there; true when it moved it. False when either window
// can't be read.
bool move_window_to_app_monitor(WindowHandle window, WindowHandle app_window,
                                AppWindow& desktop = AppWindow::desktop());

} // namespace vt::platform
