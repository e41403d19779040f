// libX11 and libXrandr are opened at run time, so the core starts on a machine without X; their
// headers give only the types.
#include "platform/app_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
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
    decltype(&XFlush) flush = nullptr;
    decltype(&XFetchName) fetch_name = nullptr;
    decltype(&XSetErrorHandler) set_error_handler = nullptr;
    decltype(&XRRGetScreenResourcesCurrent) screen_resources = nullptr;
    decltype(&XRRFreeScreenResources) free_resources = nullptr;
    decltype(&XRRGetCrtcInfo) crtc_info = nullptr;
    decltype(&XRRFreeCrtcInfo) free_crtc = nullptr;
    bool loaded = false;
    bool randr = false;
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
        bind(xlib, x.flush, "XFlush");
        bind(xlib, x.fetch_name, "XFetchName");
        bind(xlib, x.set_error_handler, "XSetErrorHandler");
        x.loaded = x.open_display && x.close_display && x.intern_atom && x.get_property &&
                   x.query_tree && x.free && x.get_attributes && x.translate && x.send_event &&
                   x.map_raised && x.flush && x.fetch_name && x.set_error_handler;
        if (void* xrandr = ::dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL)) {
            bind(xrandr, x.screen_resources, "XRRGetScreenResourcesCurrent");
            bind(xrandr, x.free_resources, "XRRFreeScreenResources");
            bind(xrandr, x.crtc_info, "XRRGetCrtcInfo");
            bind(xrandr, x.free_crtc, "XRRFreeCrtcInfo");
            x.randr = x.screen_resources && x.free_resources && x.crtc_info && x.free_crtc;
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

// One connection to $DISPLAY for one question; none without a display.
class Connection {
  public:
    Connection() {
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
    Display* display_ = nullptr;
};

std::optional<unsigned long> cardinal(Display* d, Window w, const char* property) {
    const X11& x = x11();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom atom = x.intern_atom(d, property, True);
    if (atom == None) return std::nullopt;
    if (x.get_property(d, w, atom, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                       &data) != Success)
        return std::nullopt;
    std::optional<unsigned long> value;
    if (data && count == 1 && format == 32) value = *reinterpret_cast<unsigned long*>(data);
    if (data) x.free(data);
    return value;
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

} // namespace

std::optional<Rect> AppWindow::monitor() {
    Connection c;
    Display* d = c.get();
    const X11& x = x11();
    if (!d || !x.randr) return std::nullopt;
    const auto w = app_window(d);
    if (!w) return std::nullopt;
    XWindowAttributes attributes{};
    if (!x.get_attributes(d, *w, &attributes)) return std::nullopt;
    int left = 0, top = 0;
    Window child = 0;
    x.translate(d, *w, DefaultRootWindow(d), 0, 0, &left, &top, &child);
    const Rect window{left, top, left + attributes.width, top + attributes.height};
    XRRScreenResources* resources = x.screen_resources(d, DefaultRootWindow(d));
    if (!resources) return std::nullopt;
    std::optional<Rect> best;
    std::int64_t best_overlap = -1, best_distance = 0;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = x.crtc_info(d, resources, resources->crtcs[i]);
        if (!crtc) continue;
        if (crtc->mode != None && crtc->width > 0 && crtc->height > 0) {
            const Rect screen{crtc->x, crtc->y, crtc->x + std::int32_t(crtc->width),
                              crtc->y + std::int32_t(crtc->height)};
            const std::int64_t o = overlap(window, screen), dist = distance(window, screen);
            if (o > best_overlap || (o == 0 && best_overlap == 0 && dist < best_distance)) {
                best = screen;
                best_overlap = o;
                best_distance = dist;
            }
        }
        x.free_crtc(crtc);
    }
    x.free_resources(resources);
    return best;
}

bool AppWindow::raise() {
    Connection c;
    Display* d = c.get();
    const X11& x = x11();
    if (!d) return false;
    const auto w = app_window(d);
    if (!w) return false;
    x.map_raised(d, *w); // maps an iconified window again
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *w;
    event.xclient.message_type = x.intern_atom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the window manager honours it
    event.xclient.data.l[1] = CurrentTime;
    x.send_event(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &event);
    x.flush(d);
    return true;
}

AppWindow& AppWindow::desktop() {
    static AppWindow* window = new AppWindow();
    return *window;
}

} // namespace vt::platform
