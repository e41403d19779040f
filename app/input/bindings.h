#pragma once
// A screen's couch keys as data: one table of remote commands and one of keys, each row
// naming the screen's member that acts, walked by one dispatcher. A row applies when its
// command or key matches and its condition (if any) holds; the first such row wins, and a
// handler that returns false lets the walk go on to the next rows and then to the caller.
//
//   constexpr RemoteBinding<PlayerOverlay> kRemote[] = {
//       {RemoteCommand::volumeUp, &PlayerOverlay::volumeUp}, …};
//   if (dispatch(*this, kRemote, command)) …

#include "input/remote_command.h"

#include <span>

namespace vt::input {

template <class Screen> struct RemoteBinding {
    RemoteCommand command;
    bool (Screen::*act)();
};

// A held key repeats: each repeat acts again, or is taken without acting, or is declined
// (left to the caller, as if no row matched).
enum class KeyRepeat { acts, once, declined };

template <class Screen> struct KeyBinding {
    int key;
    bool (Screen::*act)();
    KeyRepeat repeat = KeyRepeat::once;
    // The row applies only while this holds (null: always).
    bool (Screen::*when)() const = nullptr;
};

template <class Screen>
bool dispatch(Screen& screen, std::span<const RemoteBinding<Screen>> table, RemoteCommand command) {
    for (const RemoteBinding<Screen>& row : table)
        if (row.command == command && (screen.*row.act)()) return true;
    return false;
}

template <class Screen>
bool dispatch(Screen& screen, std::span<const KeyBinding<Screen>> table, int key, bool repeat) {
    for (const KeyBinding<Screen>& row : table) {
        if (row.key != key || (row.when && !(screen.*row.when)())) continue;
        if (repeat && row.repeat == KeyRepeat::once) return true;
        if (repeat && row.repeat == KeyRepeat::declined) return false;
        if ((screen.*row.act)()) return true;
    }
    return false;
}

} // namespace vt::input
