// Whether a window of this process is the desktop's active window: remote buttons act in the
// program only while it is in front.
#pragma once

#include <memory>
#include <optional>

namespace vt::platform {

class Foreground {
  public:
    virtual ~Foreground() = default;
    // True when the active window belongs to this process, false when another one's is active;
    // none where the desktop can't tell (no display, no window manager, a Wayland session).
    // Callable from any thread.
    virtual std::optional<bool> own_window_active() = 0;
};

// The desktop's answer: on X11 the root window's _NET_ACTIVE_WINDOW and that window's
// _NET_WM_PID.
std::unique_ptr<Foreground> make_foreground();

} // namespace vt::platform
