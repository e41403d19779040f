#include "platform/foreground.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

namespace vt::platform {
namespace {

// A Wayland session's native windows are unknown to X: only a program that runs through X
// (Qt's xcb platform) can be found there.
bool wayland_session() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland) return false;
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    return !qpa || !std::string_view(qpa).starts_with("xcb");
}

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// One 32-bit value of a window's property; none when the window lacks it or is gone.
std::optional<std::uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                        xcb_atom_t type) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1), nullptr);
    if (!reply) return std::nullopt;
    std::optional<std::uint32_t> value;
    if (reply->type == type && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// Our own connection, not Xlib's: a failed request comes back as a value here, where Xlib's
// error handler is the whole process's and would end it.
class X11Foreground final : public Foreground {
  public:
    ~X11Foreground() override {
        if (c_) xcb_disconnect(c_);
    }

    std::optional<bool> own_window_active() override {
        std::lock_guard guard(lock_);
        if (!connected()) return std::nullopt;
        // The answer is read again only after the active window changed: the window manager
        // rewrites the root's property, which we hear as a property change.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == active_)
                stale_ = true;
            std::free(e);
        }
        if (xcb_connection_has_error(c_)) return std::nullopt;
        if (stale_) {
            answer_ = read_answer();
            stale_ = false;
        }
        return answer_;
    }

  private:
    bool connected() {
        if (tried_) return c_ != nullptr;
        tried_ = true;
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || wayland_session()) return false;
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) {
            xcb_disconnect(c_);
            c_ = nullptr;
            return false;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        active_ = intern(c_, "_NET_ACTIVE_WINDOW");
        pid_ = intern(c_, "_NET_WM_PID");
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        return true;
    }

    // Without the root's property no window manager says which window is active.
    std::optional<bool> read_answer() {
        const auto window = property32(c_, root_, active_, XCB_ATOM_WINDOW);
        if (!window) return std::nullopt;
        if (*window == XCB_WINDOW_NONE) return false;
        const auto pid = property32(c_, *window, pid_, XCB_ATOM_CARDINAL);
        return pid && *pid == static_cast<std::uint32_t>(::getpid());
    }

    std::mutex lock_;
    xcb_connection_t* c_ = nullptr; // under lock_, like every member
    bool tried_ = false;
    xcb_window_t root_ = 0;
    xcb_atom_t active_ = XCB_ATOM_NONE;
    xcb_atom_t pid_ = XCB_ATOM_NONE;
    bool stale_ = true;
    std::optional<bool> answer_;
};

} // namespace

std::unique_ptr<Foreground> make_foreground() {
    return std::make_unique<X11Foreground>();
}

} // namespace vt::platform
