// The button engine: every button transition of a remote control becomes nothing (no remote,
// another program in front), a paused retro game, a learned button, an action, or an unmapped
// report; and the host learns whether to drop the system's own message for it, so that a button
// acts once. It runs on the host's input thread and works on the registry under its lock.
#pragma once

#include "remotes/registry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vt::remotes {

// The message the system also makes of the same input: none, a key (its Windows virtual key),
// an application command, or a mouse button (1 left, 2 right, 3 middle).
struct OsEcho {
    enum class Kind { Nothing, Key, AppCommand, Mouse };
    Kind kind = Kind::Nothing;
    std::uint16_t number = 0; // the virtual key or the button
};

// One button transition, as the raw-input decoder found it.
struct ButtonEvent {
    std::string device; // the device id
    std::string code;   // the button code
    OsEcho os;
    bool down = false;
    // From a keyboard collection: its letters and digits are written to the log as "key:?", so
    // the log never holds what someone typed.
    bool typed = false;
};

// The engine's answer for one event. Takes the lock itself; call it without the lock.
Verdict handle_button(Remotes& remotes, const ButtonEvent& event);

// The device moved the pointer now. Takes the lock; the decoder calls it under its own lock.
void note_pointer_move(Remotes& remotes, std::string_view device);

// Whether a mapped button with this code was handled less than a second ago, on any device.
bool code_handled_recently(Remotes& remotes, std::string_view code);

// Whether the program is in front: the desktop's answer, else the interface's last focus report.
// app_in_front takes the lock; in_front_locked expects the caller to hold it.
bool app_in_front(Remotes& remotes);
bool in_front_locked(Remotes& remotes);

// Whether the event is a keyboard's letter, digit or unnamed key: the log shows it as "key:?"
// with its echo as "Key(?)", and the device's seen codes never take it.
bool hides_typing(const ButtonEvent& event);

// The code as the log writes it: letters, digits and unnamed keys of a keyboard hidden.
std::string code_for_log(const ButtonEvent& event);

// The echo as the log writes it: "Key(?)" for a hidden key.
std::string echo_for_log(const ButtonEvent& event);

// "Nothing", "Key(13)", "AppCommand", "Mouse(1)".
std::string echo_text(const OsEcho& os);

} // namespace vt::remotes
