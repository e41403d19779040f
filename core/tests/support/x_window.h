// A top-level window of the test process on the X display of $DISPLAY (through xcb): named, saying
// whose it is by _NET_WM_PID (this process's, as the interface's window does, or another one's,
// for a game's), and where it wants to be.
#pragma once

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vt::test {

struct Where {
    std::int16_t x = 0, y = 0;
    std::uint16_t width = 300, height = 200;
    bool asked = false; // told the window manager, as a game asks for its place
};

class OwnWindow {
  public:
    explicit OwnWindow(const char* title = "remotes-own-window", Where where = {},
                       std::uint32_t pid = static_cast<std::uint32_t>(::getpid()))
        : c_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, where.x, where.y,
                          where.width, where.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::strlen(title), title);
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 11, "_NET_WM_PID"), nullptr);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        std::free(atom);
        if (where.asked) {
            // WM_NORMAL_HINTS: USPosition | USSize, then x, y, width and height.
            std::uint32_t hints[18] = {1 | 2, std::uint32_t(where.x), std::uint32_t(where.y),
                                       where.width, where.height};
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NORMAL_HINTS,
                                XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        }
        xcb_map_window(c_, id_);
        xcb_flush(c_);
    }
    ~OwnWindow() { xcb_disconnect(c_); }
    std::uint32_t id() const { return id_; }

  private:
    xcb_connection_t* c_;
    std::uint32_t id_ = 0;
};

} // namespace vt::test
