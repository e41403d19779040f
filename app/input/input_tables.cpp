/*
 * Translates keys and pad buttons into commands by lookup alone: nothing here keeps state or acts,
 * so the caller supplies the situation in a PadContext and carries out the PadAction it gets back.
 * For the pad, the directions are matched first and mean the same everywhere; after that a player
 * on top picks one button layout and every other route the second, where an open popup and the
 * main route change what some buttons do. An unknown key or button yields an empty result, not an
 * error.
 */
#include "input/input_tables.h"

#include <Qt>
#include <array>
#include <iterator>
#include <utility>

namespace vt::input {
namespace {

using C = RemoteCommand;

// The size must equal the number of rows: a missing row would be filled with key 0 and command
// none, which a lookup of key 0 would then find.
constexpr std::array<std::pair<int, C>, 18> keyTable{{
    {Qt::Key_Back, C::back},
    {Qt::Key_Forward, C::forward},
    {Qt::Key_HomePage, C::home},
    {Qt::Key_Search, C::search},
    {Qt::Key_Favorites, C::favorites},
    {Qt::Key_Refresh, C::refresh},
    {Qt::Key_Menu, C::menu},
    {Qt::Key_Select, C::select},
    {Qt::Key_MediaTogglePlayPause, C::playPause},
    // The X server's play key (XF86AudioPlay): what the one Play/Pause key of a Linux keyboard
    // or remote sends, so it toggles.
    {Qt::Key_MediaPlay, C::playPause},
    {Qt::Key_MediaPause, C::pause},
    {Qt::Key_MediaStop, C::stop},
    {Qt::Key_MediaNext, C::next},
    {Qt::Key_MediaPrevious, C::previous},
    {Qt::Key_AudioForward, C::fastForward},
    {Qt::Key_AudioRewind, C::rewind},
    {Qt::Key_ChannelUp, C::channelUp},
    {Qt::Key_ChannelDown, C::channelDown},
}};

// Kept out of keyTable because the key handler treats arrows as focus movement and cursor keys,
// not as commands to run.
constexpr std::array<std::pair<int, C>, 4> arrowTable{{
    {Qt::Key_Up, C::up},
    {Qt::Key_Down, C::down},
    {Qt::Key_Left, C::left},
    {Qt::Key_Right, C::right},
}};

PadAction run(C command) {
    return {PadAction::run, command, 0};
}

// What a button does over the player: the transport keys.
PadAction onPlayer(const QString& button) {
    if (button == "a") return run(C::select);
    if (button == "b") return run(C::back);
    if (button == "x" || button == "view") return run(C::playPause);
    if (button == "lb") return run(C::rewind);
    if (button == "rb") return run(C::fastForward);
    if (button == "lt") return run(C::previous);
    if (button == "rt") return run(C::next);
    if (button == "menu") return run(C::menu);
    return {};
}

// The popup test comes first, so the tab cannot change underneath an open dialog.
PadAction bumper(int delta, const PadContext& c) {
    if (c.popup) return {};
    if (c.mainRoute) return {PadAction::switchTab, C::none, delta};
    return run(delta < 0 ? C::channelDown : C::channelUp);
}

// On the main route the button goes back and forth: it focuses the top menu, and from there it
// steps down into the page.
PadAction menuButton(const PadContext& c) {
    if (!c.mainRoute) return c.popup ? PadAction{} : run(C::menu);
    if (c.popup) return {};
    if (c.topMenuFocused) return {PadAction::moveDown, C::down, 0};
    return {PadAction::focusTopMenu, C::none, 0};
}

PadAction elsewhere(const QString& button, const PadContext& c) {
    if (button == "a") return run(C::select);
    if (button == "b") return run(C::back);
    if (button == "x") return {PadAction::quickAction, C::none, 0};
    if (button == "y") return run(C::search);
    if (button == "lb") return bumper(-1, c);
    if (button == "rb") return bumper(+1, c);
    if (button == "lt") return {PadAction::jumpPage, C::up, 0};
    if (button == "rt") return {PadAction::jumpPage, C::down, 0};
    if (button == "menu") return menuButton(c);
    if (button == "view") return run(C::home);
    return {};
}

} // namespace

std::optional<RemoteCommand> commandForKey(int qtKey) {
    for (const auto& [key, command] : keyTable) {
        if (key == qtKey) return command;
    }
    return std::nullopt;
}

std::optional<RemoteCommand> directionForArrow(int qtKey) {
    for (const auto& [key, command] : arrowTable) {
        if (key == qtKey) return command;
    }
    return std::nullopt;
}

PadAction padAction(const QString& button, const PadContext& context) {
    // Buttons named like a direction never reach the two layouts below.
    for (C direction : {C::up, C::down, C::left, C::right}) {
        if (button == commandName(direction)) return run(direction);
    }
    return context.player ? onPlayer(button) : elsewhere(button, context);
}

// An unlisted current tab counts as place 0, so +1 from it gives "search".
QString tabAfter(const QString& current, int delta) {
    const int count = static_cast<int>(std::size(padTabs));
    int place = 0;
    for (int i = 0; i < count; ++i) {
        if (current == QLatin1String(padTabs[i])) place = i;
    }
    // The second "+ count" is needed because % keeps a negative sign: from "home" (0) by -1, (-1 %
    // 7 + 7) % 7 = 6, which is "games".
    return QString::fromLatin1(padTabs[((place + delta) % count + count) % count]);
}

} // namespace vt::input
