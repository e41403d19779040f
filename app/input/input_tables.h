#pragma once
// The keyboard's and the game pad's mappings onto commands, as data.

#include "input/remote_command.h"

#include <QString>
#include <optional>

namespace vt::input {

// A key of the keyboard table (Escape and the arrows are handled apart).
std::optional<RemoteCommand> commandForKey(int qtKey);
std::optional<RemoteCommand> directionForArrow(int qtKey);

struct PadContext {
    bool player = false;         // a PlayerRoute is on top
    bool popup = false;          // the root navigator can pop
    bool mainRoute = false;      // the main route is on top
    bool topMenuFocused = false; // a top-menu button has the focus
};

struct PadAction {
    enum Kind { nothing, run, quickAction, switchTab, jumpPage, moveDown, focusTopMenu };
    Kind kind = nothing;
    RemoteCommand command = RemoteCommand::none; // for run and jumpPage (up or down)
    int delta = 0;                               // for switchTab
};

PadAction padAction(const QString& button, const PadContext& context);

// The main-screen tabs that the bumpers cycle through, in order.
inline constexpr const char* padTabs[] = {"home", "search",   "anime", "library",
                                          "live", "calendar", "games"};
QString tabAfter(const QString& current, int delta);

} // namespace vt::input
