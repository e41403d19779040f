#include "platform/input_inject.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vt::platform::inject {
namespace {

// One connection to the display for the process, opened on first use and kept; every call
// holds the lock so one call's events are not interleaved with another's.
std::mutex display_lock;
Display* display = nullptr; // guarded by display_lock
bool tried = false;         // guarded by display_lock

Display* open_display() {
    if (!tried) {
        tried = true;
        const char* name = std::getenv("DISPLAY");
        if (name && *name) {
            XInitThreads(); // other threads open connections of their own (app_window_x11.cpp)
            display = XOpenDisplay(nullptr);
            int event = 0, error = 0, major = 0, minor = 0;
            if (display && !XTestQueryExtension(display, &event, &error, &major, &minor)) {
                XCloseDisplay(display);
                display = nullptr;
            }
        }
    }
    return display;
}

void tap(Display* d, KeyCode code) {
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
}

// Key codes lent to characters: the ones free at the first text (no key symbol mapped),
// kept for the process so a later text finds them again.
std::vector<KeyCode> lent; // guarded by display_lock
bool lent_found = false;   // guarded by display_lock
// The next key to lend: keys go round, so a text does not remap the keys of the one before,
// whose events a client may not have read yet.
std::size_t next_lent = 0; // guarded by display_lock

const std::vector<KeyCode>& spare_keycodes(Display* d) {
    if (lent_found) return lent;
    lent_found = true;
    int low = 0, high = 0;
    XDisplayKeycodes(d, &low, &high);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per);
    if (!map) return lent;
    for (int code = high; code >= low; --code) {
        bool empty = true;
        for (int i = 0; i < per; ++i)
            if (map[(code - low) * per + i] != NoSymbol) empty = false;
        if (empty) lent.push_back(static_cast<KeyCode>(code));
    }
    XFree(map);
    // The first change of the keymap makes clients take a new copy of the whole map, which
    // some read only after the events that follow it: make that change now, with no character.
    for (KeyCode code : lent) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d, code, 2, none, 1);
    }
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return lent;
}

KeySym keysym_of(char32_t c) {
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
    return 0x01000000 | c;
}

} // namespace

bool tap_keysym(std::uint32_t keysym) {
    std::lock_guard lock(display_lock);
    Display* d = open_display();
    if (!d) return false;
    const KeyCode code = XKeysymToKeycode(d, keysym);
    if (!code) return false;
    tap(d, code);
    XFlush(d);
    return true;
}

// Every character goes through a spare key, so it needs no modifier and the user's layout
// does not matter. A client looks a key up when it reads the event, which may be after the
// next change of the mapping: so every distinct character of a run gets a key of its own, all
// mapped before the run is typed, and a key keeps its character until the keys come round.
bool type_text(std::u32string_view text) {
    std::lock_guard lock(display_lock);
    Display* d = open_display();
    if (!d) return false;
    const KeyCode enter = XKeysymToKeycode(d, XK_Return);
    const auto& spare = spare_keycodes(d);
    std::size_t i = 0;
    while (i < text.size()) {
        // One run: as many characters as there are spare keys for their distinct values.
        std::vector<std::pair<char32_t, KeyCode>> keys;
        std::vector<KeyCode> run;
        for (; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (c == U'\n') {
                run.push_back(enter);
                continue;
            }
            KeyCode code = 0;
            for (const auto& [ch, k] : keys)
                if (ch == c) code = k;
            if (!code) {
                if (keys.size() == spare.size()) break;
                code = spare[next_lent++ % spare.size()];
                keys.emplace_back(c, code);
                KeySym sym[2] = {keysym_of(c), keysym_of(c)};
                XChangeKeyboardMapping(d, code, 2, sym, 1);
            }
            run.push_back(code);
        }
        XSync(d, False);
        // Clients update their copy of the keymap from the notify events of the change;
        // without a moment for that, some still read the freshly mapped key as empty.
        if (!keys.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        for (KeyCode code : run)
            if (code) tap(d, code);
        XSync(d, False);
        if (keys.empty() && run.empty()) break; // no spare key at all
        // A long text with more distinct characters than keys: let clients read this run
        // before its keys are mapped anew.
        if (i < text.size()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool move_by(int dx, int dy) {
    std::lock_guard lock(display_lock);
    Display* d = open_display();
    if (!d) return false;
    XTestFakeRelativeMotionEvent(d, dx, dy, CurrentTime);
    XFlush(d);
    return true;
}

bool click(int button) {
    if (button < 1 || button > 3) return false;
    std::lock_guard lock(display_lock);
    Display* d = open_display();
    if (!d) return false;
    XTestFakeButtonEvent(d, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(d, static_cast<unsigned>(button), False, CurrentTime);
    XFlush(d);
    return true;
}

bool wheel(int notches) {
    std::lock_guard lock(display_lock);
    Display* d = open_display();
    if (!d) return false;
    const unsigned button = notches > 0 ? 5 : 4;
    for (long i = 0, n = notches > 0 ? notches : -static_cast<long>(notches); i < n && i < 1000;
         ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XFlush(d);
    return true;
}

} // namespace vt::platform::inject
