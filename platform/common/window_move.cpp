/*
 * Works out where a window goes to land on the monitor of the app's window, and has the desktop
 * put it there. The calculation uses plain boxes and touches no desktop; the mover reads both
 * places, asks for a target and places the window only if there is one. False means no move was
 * requested.
 */
#include "platform/window_move.h"

#include <algorithm>

namespace vt::platform {

std::optional<Box> window_move_target(const WindowFacts& f) {
    if (f.window_monitor == f.app_monitor || f.minimised) return std::nullopt;
    const Box& target = f.app_monitor;
    // A window within 2 pixels of its monitor's size counts as filling it and gets the whole
    // target monitor, even one of another size.
    if (f.window.width() >= f.window_monitor.width() - 2 &&
        f.window.height() >= f.window_monitor.height() - 2)
        return target;
    // Shrinks only what doesn't fit, then centres: 1000x700 on a 1920x1080 monitor starting at x
    // 1920 gets left 2380 and top 190.
    const int width = std::min(f.window.width(), target.width());
    const int height = std::min(f.window.height(), target.height());
    const int left = target.left + (target.width() - width) / 2;
    const int top = target.top + (target.height() - height) / 2;
    return Box{left, top, left + width, top + height};
}

namespace {

Box box_of(const Rect& r) {
    return Box{r[0], r[1], r[2], r[3]};
}

} // namespace

std::optional<WindowHandle> find_app_window(AppWindow& desktop) {
    return desktop.find();
}

bool move_window_to_app_monitor(WindowHandle window, WindowHandle app_window, AppWindow& desktop) {
    const auto game = desktop.place_of(window);
    const auto app = desktop.place_of(app_window);
    if (!game || !app) return false;
    const auto target = window_move_target(
        {box_of(game->monitor), box_of(app->monitor), box_of(game->frame), game->minimised});
    if (!target) return false;
    desktop.place(window, {target->left, target->top, target->right, target->bottom},
                  game->maximised);
    return true;
}

} // namespace vt::platform
