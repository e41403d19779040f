// The program's own top-level window on the desktop (the stand-in for the host window found by
// its class and title): the monitor that shows it, and bringing it to the front. Uses the X
// display of $DISPLAY, through libX11 and libXrandr opened at run time; without a display, or
// without the libraries, there is no window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vt::platform {

// left, top, right, bottom in screen pixels.
using Rect = std::array<std::int32_t, 4>;

class AppWindow {
  public:
    virtual ~AppWindow() = default;
    // The whole rectangle of the monitor holding most of the window "Vantrel" of this process
    // (the nearest monitor when it lies on none); none without such a window.
    virtual std::optional<Rect> monitor();
    // Un-minimises the window and asks the window manager to activate it; false without one.
    virtual bool raise();
    // The desktop's.
    static AppWindow& desktop();
};

} // namespace vt::platform
