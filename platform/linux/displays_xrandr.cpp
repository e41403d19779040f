// The displays through XRandR: this process's window by its _NET_WM_PID, the CRTC that holds the
// window's centre, the modes of that CRTC's output. Each call opens a connection of its own,
// under the one XRandR lock (xrandr_lock.h); Xlib's errors on those connections are caught here
// instead of ending the process.

#include "platform/displays.h"

#include "xrandr_lock.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace vt::platform {
namespace {

// Our connections: their errors are counted and dropped; anybody else's go to the handler
// that was there before.
struct ErrorTrap {
    std::mutex lock;
    std::set<Display*> ours; // under lock
    int errors = 0;          // under lock
    XErrorHandler previous = nullptr;
};
ErrorTrap& trap() {
    // Allocated once and never freed, so the process-wide error handler can still use it while the
    // exit handler restores modes.
    static ErrorTrap* t = new ErrorTrap;
    return *t;
}
int on_error(Display* d, XErrorEvent* e) {
    auto& t = trap();
    {
        std::lock_guard guard(t.lock);
        if (t.ours.count(d)) {
            ++t.errors;
            return 0;
        }
    }
    // The lock must be released by now: Xlib's default handler ends the process, and the exit
    // handler then opens connections that need this same lock.
    return t.previous ? t.previous(d, e) : 0;
}

// Holds the XRandR lock for its whole life, so a thread must not make a second one while it still
// has the first. Test it before use: it stays empty under Wayland or when the display can't be
// opened, and get() is then null.
class Connection {
  public:
    Connection() : hold_(xrandr_lock()) {
        // XWayland lists modes but can't switch them.
        if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) return;
        static std::once_flag once;
        // The handler goes in before the first connection is opened, so no request made here can
        // fail without it.
        std::call_once(once, [] {
            XInitThreads(); // connections are opened on several threads (see app_window_x11.cpp)
            trap().previous = XSetErrorHandler(on_error);
        });
        d_ = XOpenDisplay(nullptr);
        if (!d_) return;
        std::lock_guard guard(trap().lock);
        trap().ours.insert(d_);
    }
    ~Connection() {
        if (!d_) return;
        // XCloseDisplay still collects outstanding errors, so the display has to stay in the set
        // until it has returned.
        XCloseDisplay(d_);
        std::lock_guard guard(trap().lock);
        trap().ours.erase(d_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return d_; }
    explicit operator bool() const { return d_ != nullptr; }
    // Waits for the server's answers; false when one of our requests failed meanwhile.
    bool synced() {
        auto& t = trap();
        int before;
        {
            std::lock_guard guard(t.lock);
            // The count is shared by our connections, but the XRandR lock admits one at a time, so
            // a rise belongs to this one. An error delivered before this point shows only in the
            // earlier request's own result.
            before = t.errors;
        }
        // The trap's lock is free here because XSync runs on_error on this thread for each error
        // it collects, and on_error takes that lock.
        XSync(d_, False);
        std::lock_guard guard(t.lock);
        return t.errors == before;
    }

  private:
    std::unique_lock<std::mutex> hold_; // released after the display is closed
    Display* d_ = nullptr;
};

// Frees an Xlib result with its matching function when the scope ends, on early returns too. Null
// is allowed and means the request gave nothing; copying is off because two owners would free the
// same pointer twice.
template <class T, void (*Free)(T*)> struct Owned {
    T* p = nullptr;
    explicit Owned(T* value) : p(value) {}
    ~Owned() {
        if (p) Free(p);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};
using Resources = Owned<XRRScreenResources, XRRFreeScreenResources>;
using CrtcInfo = Owned<XRRCrtcInfo, XRRFreeCrtcInfo>;
using OutputInfo = Owned<XRROutputInfo, XRRFreeOutputInfo>;

std::optional<long> window_pid(Display* d, Window w, Atom pid) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<long> out;
    // A missing property also counts as Success, with type None, so the type is checked. Xlib
    // hands out format 32 items as C longs, even where a long has 64 bits, hence the cast.
    if (data && type == XA_CARDINAL && format == 32 && items == 1)
        out = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return out;
}

// The first viewable window of this process under w, from the top of the stacking order down;
// a window manager's frames are looked into (two levels).
std::optional<Window> own_window(Display* d, Window w, Atom pid, int depth) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root_return, &parent, &children, &n)) return std::nullopt;
    std::optional<Window> found;
    // XQueryTree lists children from bottom to top, so the walk starts at the end. With depth 2 at
    // the root it tests the root's children, their children and one level more.
    for (unsigned int i = n; i-- > 0 && !found;) {
        XWindowAttributes attrs;
        // A window can vanish after it was listed; the error is then trapped, the call returns 0
        // and the window is skipped.
        if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable)
            continue;
        // An empty optional equals no pid, so a window without the property is looked into like a
        // frame.
        if (window_pid(d, children[i], pid) == static_cast<long>(::getpid()))
            found = children[i];
        else if (depth > 0)
            found = own_window(d, children[i], pid, depth - 1);
    }
    if (children) XFree(children);
    return found;
}

const XRRModeInfo* mode_info(const XRRScreenResources* res, RRMode id) {
    for (int i = 0; i < res->nmode; ++i)
        if (res->modes[i].id == id) return &res->modes[i];
    return nullptr;
}

// Whole Hz: the dot clock over the pixels of a frame, rounded down (59.94 Hz is 59).
std::uint32_t rate_of(const XRRModeInfo& m) {
    // For example, a clock of 148500000 over 2200 x 1125 pixels gives 60. Double scan draws each
    // line twice, which halves the rate; interlace sends half the lines per field, which doubles
    // it. Zero totals give 0 instead of a division by zero.
    std::uint64_t pixels = std::uint64_t(m.hTotal) * m.vTotal;
    std::uint64_t clock = m.dotClock;
    if (m.modeFlags & RR_DoubleScan) pixels *= 2;
    if (m.modeFlags & RR_Interlace) clock *= 2;
    return pixels ? static_cast<std::uint32_t>(clock / pixels) : 0;
}

// The output named device, with its CRTC (none when it shows nothing).
struct Target {
    RROutput output = 0;
    RRCrtc crtc = 0;
};
std::optional<Target> find_output(Display* d, const XRRScreenResources* res,
                                  const std::string& device) {
    for (int i = 0; i < res->noutput; ++i) {
        OutputInfo info(XRRGetOutputInfo(d, const_cast<XRRScreenResources*>(res), res->outputs[i]));
        // An output without a CRTC is passed over even when its name matches, so a returned Target
        // has a CRTC to work on.
        if (info && device == std::string(info->name, info->nameLen) && info->crtc)
            return Target{res->outputs[i], info->crtc};
    }
    return std::nullopt;
}

bool set_mode(Connection& c, XRRScreenResources* res, RRCrtc crtc, RRMode mode) {
    CrtcInfo info(XRRGetCrtcInfo(c.get(), res, crtc));
    if (!info) return false;
    // The call sets the CRTC's whole configuration, so its present position, rotation and outputs
    // are handed back unchanged and only the mode differs.
    const Status status = XRRSetCrtcConfig(c.get(), res, crtc, CurrentTime, info->x, info->y, mode,
                                           info->rotation, info->outputs, info->noutput);
    return c.synced() && status == RRSetConfigSuccess;
}

class XrandrDisplays final : public Displays {
  public:
    std::optional<DisplayModes> own_window_modes() override {
        Connection c;
        if (!c) return std::nullopt;
        Display* d = c.get();
        const Window root = DefaultRootWindow(d);
        // True asks for an existing atom only. None means no client has created the name yet, so
        // no window can carry the property.
        const Atom pid = XInternAtom(d, "_NET_WM_PID", True);
        if (pid == None) return std::nullopt;
        const auto window = own_window(d, root, pid, 2);
        if (!window) return std::nullopt;
        XWindowAttributes attrs;
        int cx = 0, cy = 0;
        Window child = 0;
        // A window's own position is relative to its parent, which may be a window manager's
        // frame, so the centre is translated to root coordinates, the ones CRTCs use.
        if (!XGetWindowAttributes(d, *window, &attrs) ||
            !XTranslateCoordinates(d, *window, root, attrs.width / 2, attrs.height / 2, &cx, &cy,
                                   &child))
            return std::nullopt;
        Resources res(XRRGetScreenResourcesCurrent(d, root));
        if (!res) return std::nullopt;
        for (int i = 0; i < res->ncrtc; ++i) {
            CrtcInfo crtc(XRRGetCrtcInfo(d, res.p, res->crtcs[i]));
            if (!crtc || crtc->mode == None || crtc->noutput < 1) continue;
            // The right and bottom edges are exclusive: a CRTC at 0 with width 1920 holds 0 to
            // 1919, and 1920 belongs to a neighbour starting there.
            if (cx < crtc->x || cy < crtc->y || cx >= crtc->x + int(crtc->width) ||
                cy >= crtc->y + int(crtc->height))
                continue;
            // When a CRTC drives several outputs, the first one stands for them all.
            return modes_of(d, res.p, crtc->outputs[0], crtc->mode);
        }
        return std::nullopt;
    }

    bool switch_rate(const std::string& device, std::uint32_t rate) override {
        Connection c;
        if (!c) return false;
        Resources res(XRRGetScreenResourcesCurrent(c.get(), DefaultRootWindow(c.get())));
        if (!res) return false;
        const auto target = find_output(c.get(), res.p, device);
        if (!target) return false;
        CrtcInfo crtc(XRRGetCrtcInfo(c.get(), res.p, target->crtc));
        OutputInfo output(XRRGetOutputInfo(c.get(), res.p, target->output));
        if (!crtc || !output) return false;
        const XRRModeInfo* current = mode_info(res.p, crtc->mode);
        if (!current) return false;
        RRMode chosen = None;
        // Only modes of the current size qualify, so a switch never changes the resolution. The
        // rate must match in whole Hz as rate_of gives it; where several modes round down to the
        // same number, the first listed wins.
        for (int i = 0; i < output->nmode && chosen == None; ++i) {
            const XRRModeInfo* m = mode_info(res.p, output->modes[i]);
            if (m && m->width == current->width && m->height == current->height &&
                rate_of(*m) == rate)
                chosen = m->id;
        }
        if (chosen == None) return false;
        const RRMode before = crtc->mode;
        if (!set_mode(c, res.p, target->crtc, chosen)) return false;
        // Recorded only after the switch succeeded, so a failed one leaves nothing to restore.
        keep(device, before);
        return true;
    }

    bool restore(const std::string& device) override {
        RRMode mode = None;
        {
            // This lock is dropped before the connection is made. keep() takes it while
            // switch_rate holds the XRandR lock; holding both here in the opposite order could
            // deadlock.
            std::lock_guard guard(lock_);
            auto it = kept_.find(device);
            if (it == kept_.end()) return false;
            mode = it->second;
            // With the entry gone, a repeated restore returns false, and the next switch_rate
            // records a fresh mode to go back to.
            kept_.erase(it);
        }
        Connection c;
        if (!c) return false;
        Resources res(XRRGetScreenResourcesCurrent(c.get(), DefaultRootWindow(c.get())));
        if (!res) return false;
        const auto target = find_output(c.get(), res.p, device);
        return target && set_mode(c, res.p, target->crtc, mode);
    }

    void restore_all() {
        // The names are copied first because restore() takes lock_ itself and erases from the map.
        std::vector<std::string> devices;
        {
            std::lock_guard guard(lock_);
            for (const auto& [device, mode] : kept_)
                devices.push_back(device);
        }
        for (const auto& device : devices)
            restore(device);
    }

  private:
    static std::optional<DisplayModes> modes_of(Display* d, XRRScreenResources* res,
                                                RROutput output_id, RRMode current_id) {
        OutputInfo output(XRRGetOutputInfo(d, res, output_id));
        const XRRModeInfo* current = mode_info(res, current_id);
        if (!output || !current) return std::nullopt;
        DisplayModes modes;
        modes.device.assign(output->name, output->nameLen);
        modes.current_rate = rate_of(*current);
        for (int i = 0; i < output->nmode; ++i) {
            const XRRModeInfo* m = mode_info(res, output->modes[i]);
            if (!m || m->width != current->width || m->height != current->height) continue;
            const std::uint32_t rate = rate_of(*m);
            // Rates of 0 and 1 are left out; 0 is what rate_of gives for a mode without totals.
            // Modes that differ only in timing can share a rate, which is listed once.
            if (rate >= 2 &&
                std::find(modes.rates.begin(), modes.rates.end(), rate) == modes.rates.end())
                modes.rates.push_back(rate);
        }
        std::sort(modes.rates.begin(), modes.rates.end());
        return modes;
    }

    // The mode before a device's first switch; the first switch ever also arranges the
    // restore at exit.
    void keep(const std::string& device, RRMode before) {
        std::lock_guard guard(lock_);
        // An existing entry stays: after switches from 60 to 50 and then to 24, the mode restored
        // is the one with 60.
        kept_.try_emplace(device, before);
        static std::once_flag once;
        std::call_once(once, [] {
            // atexit takes a plain function without captures, so the object is reached through
            // system_displays(), whose result must remain an XrandrDisplays for this cast to hold.
            std::atexit([] { static_cast<XrandrDisplays&>(system_displays()).restore_all(); });
        });
    }

    std::mutex lock_;
    std::map<std::string, RRMode> kept_; // under lock_
};

} // namespace

Displays& system_displays() {
    static auto* displays = new XrandrDisplays; // the exit handler still uses it
    return *displays;
}

} // namespace vt::platform
