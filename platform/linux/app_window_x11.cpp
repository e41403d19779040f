// libX11 and libXrandr are opened at run time, so the core starts on a machine without X; their
// headers give only the types.
#include "platform/app_window.h"

#include "xrandr_lock.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace vt::platform {
namespace {

struct X11 {
    decltype(&XOpenDisplay) open_display = nullptr;
    decltype(&XCloseDisplay) close_display = nullptr;
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XGetWindowProperty) get_property = nullptr;
    decltype(&XQueryTree) query_tree = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XGetWindowAttributes) get_attributes = nullptr;
    decltype(&XTranslateCoordinates) translate = nullptr;
    decltype(&XSendEvent) send_event = nullptr;
    decltype(&XMapRaised) map_raised = nullptr;
    decltype(&XMoveResizeWindow) move_resize = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XFetchName) fetch_name = nullptr;
    decltype(&XSetErrorHandler) set_error_handler = nullptr;
    decltype(&XRRGetScreenResourcesCurrent) screen_resources = nullptr;
    decltype(&XRRFreeScreenResources) free_resources = nullptr;
    decltype(&XRRGetCrtcInfo) crtc_info = nullptr;
    decltype(&XRRFreeCrtcInfo) free_crtc = nullptr;
    decltype(&XRRGetMonitors) get_monitors = nullptr;
    decltype(&XRRFreeMonitors) free_monitors = nullptr;
    bool loaded = false;
    bool randr = false;
    bool monitors = false; // RandR 1.5's monitors, which may split one output
};

template <class F> void bind(void* library, F& slot, const char* name) {
    slot = reinterpret_cast<F>(::dlsym(library, name));
}

const X11& x11() {
    static const X11 lib = [] {
        X11 x;
        void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!xlib) return x;
        bind(xlib, x.open_display, "XOpenDisplay");
        bind(xlib, x.close_display, "XCloseDisplay");
        bind(xlib, x.intern_atom, "XInternAtom");
        bind(xlib, x.get_property, "XGetWindowProperty");
        bind(xlib, x.query_tree, "XQueryTree");
        bind(xlib, x.free, "XFree");
        bind(xlib, x.get_attributes, "XGetWindowAttributes");
        bind(xlib, x.translate, "XTranslateCoordinates");
        bind(xlib, x.send_event, "XSendEvent");
        bind(xlib, x.map_raised, "XMapRaised");
        bind(xlib, x.move_resize, "XMoveResizeWindow");
        bind(xlib, x.flush, "XFlush");
        bind(xlib, x.fetch_name, "XFetchName");
        bind(xlib, x.set_error_handler, "XSetErrorHandler");
        // Questions come from several threads, each on a connection of its own, and Xlib's list
        // of open displays is shared.
        using InitThreads = Status (*)();
        InitThreads init_threads = nullptr;
        bind(xlib, init_threads, "XInitThreads");
        if (init_threads) init_threads();
        x.loaded = x.open_display && x.close_display && x.intern_atom && x.get_property &&
                   x.query_tree && x.free && x.get_attributes && x.translate && x.send_event &&
                   x.map_raised && x.move_resize && x.flush && x.fetch_name && x.set_error_handler;
        if (void* xrandr = ::dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL)) {
            bind(xrandr, x.screen_resources, "XRRGetScreenResourcesCurrent");
            bind(xrandr, x.free_resources, "XRRFreeScreenResources");
            bind(xrandr, x.crtc_info, "XRRGetCrtcInfo");
            bind(xrandr, x.free_crtc, "XRRFreeCrtcInfo");
            x.randr = x.screen_resources && x.free_resources && x.crtc_info && x.free_crtc;
            bind(xrandr, x.get_monitors, "XRRGetMonitors");
            bind(xrandr, x.free_monitors, "XRRFreeMonitors");
            x.monitors = x.get_monitors && x.free_monitors;
        }
        return x;
    }();
    return lib;
}

// Windows of other programs come and go while the tree is walked: a request about one that is
// gone fails with BadWindow, which Xlib's default handler answers by ending the process. Errors
// on our own connections are passed over (the call reports its failure); any other connection's
// go to the handler that was there before.
std::mutex connections_lock;
std::vector<Display*> connections; // under connections_lock
XErrorHandler previous_handler = nullptr;

int on_error(Display* display, XErrorEvent* event) {
    {
        std::lock_guard guard(connections_lock);
        if (std::find(connections.begin(), connections.end(), display) != connections.end())
            return 0;
    }
    return previous_handler ? previous_handler(display, event) : 0;
}

// One connection to $DISPLAY for one question; none without a display. Questions are asked one
// at a time (xrandr_lock.h).
class Connection {
  public:
    Connection() : hold_(xrandr_lock()) {
        const char* name = std::getenv("DISPLAY");
        if (!x11().loaded || !name || !*name) return;
        static std::once_flag installed;
        std::call_once(installed, [] { previous_handler = x11().set_error_handler(on_error); });
        display_ = x11().open_display(name);
        if (!display_) return;
        std::lock_guard guard(connections_lock);
        connections.push_back(display_);
    }
    ~Connection() {
        if (!display_) return;
        x11().close_display(display_);
        std::lock_guard guard(connections_lock);
        std::erase(connections, display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return display_; }

  private:
    std::unique_lock<std::mutex> hold_; // released after the display is closed
    Display* display_ = nullptr;
};

// The 32-bit items of a window's property (at most `most`), none when it is missing.
std::vector<unsigned long> items_of(Display* d, Window w, const char* property, long most = 64) {
    const X11& x = x11();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    const Atom atom = x.intern_atom(d, property, True);
    if (atom == None) return items;
    if (x.get_property(d, w, atom, 0, most, False, AnyPropertyType, &type, &format, &count, &after,
                       &data) != Success)
        return items;
    if (data && format == 32) {
        const auto* values =
            reinterpret_cast<unsigned long*>(data); // Xlib's 32-bit items are longs
        items.assign(values, values + count);
    }
    if (data) x.free(data);
    return items;
}

std::optional<unsigned long> cardinal(Display* d, Window w, const char* property) {
    const auto items = items_of(d, w, property);
    if (items.size() != 1) return std::nullopt;
    return items.front();
}

// Whether the atom list property holds the atom named name.
bool holds_atom(Display* d, Window w, const char* property, const char* name) {
    const Atom atom = x11().intern_atom(d, name, True);
    if (atom == None) return false;
    const auto items = items_of(d, w, property);
    return std::find(items.begin(), items.end(), atom) != items.end();
}

std::string title_of(Display* d, Window w) {
    const X11& x = x11();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    const Atom utf8 = x.intern_atom(d, "UTF8_STRING", True);
    const Atom net_name = x.intern_atom(d, "_NET_WM_NAME", True);
    if (net_name != None && utf8 != None &&
        x.get_property(d, w, net_name, 0, 256, False, utf8, &type, &format, &count, &after,
                       &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        x.free(data);
        return title;
    }
    char* name = nullptr;
    if (x.fetch_name(d, w, &name) && name) {
        title = name;
        x.free(name);
    }
    return title;
}

// The window titled "Vantrel" whose _NET_WM_PID is this process, searched depth first.
std::optional<Window> find_window(Display* d, Window w, int depth) {
    const X11& x = x11();
    if (depth > 0 && cardinal(d, w, "_NET_WM_PID") == unsigned(::getpid()) &&
        title_of(d, w) == "Vantrel")
        return w;
    if (depth >= 4) return std::nullopt;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!x.query_tree(d, w, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i)
        found = find_window(d, children[i], depth + 1);
    if (children) x.free(children);
    return found;
}

std::optional<Window> app_window(Display* d) {
    return find_window(d, DefaultRootWindow(d), 0);
}

std::int64_t overlap(const Rect& a, const Rect& b) {
    const std::int64_t w = std::min(a[2], b[2]) - std::max(a[0], b[0]);
    const std::int64_t h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
    return w > 0 && h > 0 ? w * h : 0;
}

// How far apart two rectangles are (0 when they touch or overlap), squared.
std::int64_t distance(const Rect& a, const Rect& b) {
    const std::int64_t dx = std::max<std::int64_t>({0, b[0] - a[2], a[0] - b[2]});
    const std::int64_t dy = std::max<std::int64_t>({0, b[1] - a[3], a[1] - b[3]});
    return dx * dx + dy * dy;
}

// The window's rectangle on the screen, its border included (without the frame the window
// manager draws around it).
std::optional<Rect> frame_of(Display* d, Window w) {
    const X11& x = x11();
    XWindowAttributes attributes{};
    if (!x.get_attributes(d, w, &attributes)) return std::nullopt;
    int left = 0, top = 0;
    Window child = 0;
    if (!x.translate(d, w, DefaultRootWindow(d), 0, 0, &left, &top, &child)) return std::nullopt;
    const int border = attributes.border_width;
    return Rect{left - border, top - border, left + attributes.width + border,
                top + attributes.height + border};
}

// The monitors as RandR 1.5 gives them (a monitor may be a part of one output, as
// `xrandr --setmonitor` makes), else the active outputs' areas; empty without XRandR.
std::vector<Rect> monitors_of(Display* d) {
    const X11& x = x11();
    std::vector<Rect> screens;
    if (x.monitors) {
        int count = 0;
        if (XRRMonitorInfo* list = x.get_monitors(d, DefaultRootWindow(d), False, &count)) {
            for (int i = 0; i < count; ++i)
                if (list[i].width > 0 && list[i].height > 0)
                    screens.push_back({list[i].x, list[i].y, list[i].x + list[i].width,
                                       list[i].y + list[i].height});
            x.free_monitors(list);
        }
        if (!screens.empty()) return screens;
    }
    if (!x.randr) return screens;
    XRRScreenResources* resources = x.screen_resources(d, DefaultRootWindow(d));
    if (!resources) return screens;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = x.crtc_info(d, resources, resources->crtcs[i]);
        if (!crtc) continue;
        if (crtc->mode != None && crtc->width > 0 && crtc->height > 0)
            screens.push_back({crtc->x, crtc->y, crtc->x + std::int32_t(crtc->width),
                               crtc->y + std::int32_t(crtc->height)});
        x.free_crtc(crtc);
    }
    x.free_resources(resources);
    return screens;
}

// The monitor holding most of window, else the nearest; none without XRandR.
std::optional<Rect> monitor_for(Display* d, const Rect& window) {
    std::optional<Rect> best;
    std::int64_t best_overlap = -1, best_distance = 0;
    for (const Rect& screen : monitors_of(d)) {
        const std::int64_t o = overlap(window, screen), dist = distance(window, screen);
        if (o > best_overlap || (o == 0 && best_overlap == 0 && dist < best_distance)) {
            best = screen;
            best_overlap = o;
            best_distance = dist;
        }
    }
    return best;
}

// Whether a window manager that follows the EWMH runs and handles the request named name.
bool manager_supports(Display* d, const char* name) {
    return holds_atom(d, DefaultRootWindow(d), "_NET_SUPPORTED", name);
}

// A request to the window manager about w: the message type and its five items.
void ask_manager(Display* d, Window w, const char* type, std::array<long, 5> items) {
    const X11& x = x11();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = x.intern_atom(d, type, False);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = items[i];
    x.send_event(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &event);
}

// _NET_WM_STATE's add or remove of both maximised states.
void set_maximised(Display* d, Window w, bool on) {
    const X11& x = x11();
    ask_manager(d, w, "_NET_WM_STATE",
                {on ? 1 : 0, long(x.intern_atom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                 long(x.intern_atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 1, 0});
}

bool minimised(Display* d, Window w) {
    const auto wm_state = items_of(d, w, "WM_STATE");
    return (!wm_state.empty() && wm_state.front() == IconicState) ||
           holds_atom(d, w, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN");
}

TopWindow top_window(Display* d, Window w) {
    const X11& x = x11();
    TopWindow t;
    t.handle = WindowHandle(w);
    t.pid = std::uint32_t(cardinal(d, w, "_NET_WM_PID").value_or(0));
    t.minimised = minimised(d, w);
    XWindowAttributes attributes{};
    t.visible =
        t.minimised || (x.get_attributes(d, w, &attributes) && attributes.map_state == IsViewable);
    const auto owner = items_of(d, w, "WM_TRANSIENT_FOR");
    t.owned = !owner.empty() && owner.front() != None;
    t.tool = holds_atom(d, w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY") ||
             holds_atom(d, w, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR");
    t.frame = frame_of(d, w).value_or(Rect{});
    return t;
}

} // namespace

std::optional<WindowHandle> AppWindow::find() {
    Connection c;
    Display* d = c.get();
    if (!d) return std::nullopt;
    const auto w = app_window(d);
    if (!w) return std::nullopt;
    return WindowHandle(*w);
}

std::optional<Rect> AppWindow::monitor() {
    Connection c;
    Display* d = c.get();
    if (!d) return std::nullopt;
    const auto w = app_window(d);
    if (!w) return std::nullopt;
    const auto frame = frame_of(d, *w);
    if (!frame) return std::nullopt;
    return monitor_for(d, *frame);
}

std::optional<WindowPlace> AppWindow::place_of(WindowHandle window) {
    Connection c;
    Display* d = c.get();
    if (!d) return std::nullopt;
    const auto w = Window(window);
    const auto frame = frame_of(d, w);
    if (!frame) return std::nullopt;
    const auto monitor = monitor_for(d, *frame);
    if (!monitor) return std::nullopt;
    WindowPlace place{*frame, *monitor};
    place.minimised = minimised(d, w);
    place.maximised = holds_atom(d, w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT") &&
                      holds_atom(d, w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ");
    return place;
}

bool AppWindow::place(WindowHandle window, const Rect& frame, bool maximised) {
    Connection c;
    Display* d = c.get();
    const X11& x = x11();
    if (!d) return false;
    const auto w = Window(window);
    // One connection: the window manager gets the requests in the order they are made.
    if (maximised) set_maximised(d, w, false);
    // The size asked for is the window's own, inside its border.
    XWindowAttributes attributes{};
    const int border = x.get_attributes(d, w, &attributes) ? attributes.border_width : 0;
    const long width = std::max(1, frame[2] - frame[0] - 2 * border);
    const long height = std::max(1, frame[3] - frame[1] - 2 * border);
    if (manager_supports(d, "_NET_MOVERESIZE_WINDOW")) {
        // Static gravity: the position is that of the window itself (its border's corner), as
        // frame_of reads it, whatever frame the window manager draws around it. Bits 8-11: x, y,
        // width and height given; bit 12: asked by a program.
        constexpr long kStaticGravity = 10, kAllGiven = 0xF << 8, kFromProgram = 1 << 12;
        ask_manager(d, w, "_NET_MOVERESIZE_WINDOW",
                    {kStaticGravity | kAllGiven | kFromProgram, frame[0], frame[1], width, height});
    } else {
        x.move_resize(d, w, frame[0], frame[1], unsigned(width), unsigned(height));
    }
    if (maximised) set_maximised(d, w, true);
    x.flush(d);
    return true;
}

bool AppWindow::raise() {
    Connection c;
    Display* d = c.get();
    const X11& x = x11();
    if (!d) return false;
    const auto w = app_window(d);
    if (!w) return false;
    x.map_raised(d, *w); // maps an iconified window again
    // From a pager: the window manager honours it.
    ask_manager(d, *w, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});
    x.flush(d);
    return true;
}

std::vector<TopWindow> AppWindow::top_windows() {
    Connection c;
    Display* d = c.get();
    std::vector<TopWindow> windows;
    if (!d) return windows;
    // A window that goes meanwhile reads as empty and invisible (its errors are passed over).
    for (const unsigned long w : items_of(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", 1 << 16))
        windows.push_back(top_window(d, Window(w)));
    return windows;
}

bool AppWindow::restore(WindowHandle window) {
    Connection c;
    Display* d = c.get();
    if (!d) return false;
    // A map request of an iconified window is the window manager's cue to show it again.
    x11().map_raised(d, Window(window));
    x11().flush(d);
    return true;
}

bool AppWindow::activate(WindowHandle window) {
    Connection c;
    Display* d = c.get();
    if (!d) return false;
    ask_manager(d, Window(window), "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});
    x11().flush(d);
    return true;
}

AppWindow& AppWindow::desktop() {
    static AppWindow* window = new AppWindow();
    return *window;
}

} // namespace vt::platform
