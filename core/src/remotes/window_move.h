// Where a started game's window goes so that it shows on the monitor of the program's window:
// the placement worked out from rectangles alone, so the window calls around it stay thin.
#pragma once

#include <optional>

namespace vt::remotes {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct WindowFacts {
    Rect window_monitor; // the full rectangle of the monitor the window is on
    Rect app_monitor;    // that of the program window's monitor
    Rect window;         // the window's rectangle (empty when it could not be read)
    bool minimised = false;
};

// The window's new rectangle, or none when it stays: it is minimised or already on the
// program's monitor. A window that fills its monitor (within 2 pixels each way) fills the
// target; any other keeps its size, capped at the target's, and is centred on it.
std::optional<Rect> window_move_target(const WindowFacts& facts);

} // namespace vt::remotes
