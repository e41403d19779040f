/*
 * Decides from rectangles alone whether a window stays, fills the target monitor or is centred
 * there at a capped size.
 */
#include "remotes/window_move.h"

#include <algorithm>

namespace vt::remotes {

std::optional<Rect> window_move_target(const WindowFacts& f) {
    if (f.window_monitor == f.app_monitor || f.minimised) return std::nullopt;
    const Rect& target = f.app_monitor;
    if (f.window.width() >= f.window_monitor.width() - 2 &&
        f.window.height() >= f.window_monitor.height() - 2)
        return target;
    const int width = std::min(f.window.width(), target.width());
    const int height = std::min(f.window.height(), target.height());
    // With a target spanning 1920 to 3840, a 1280-wide window gets left = 1920 + 640 / 2 = 2240.
    const int left = target.left + (target.width() - width) / 2;
    const int top = target.top + (target.height() - height) / 2;
    return Rect{left, top, left + width, top + height};
}

} // namespace vt::remotes
