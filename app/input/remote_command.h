#pragma once
// The actions a remote button, a pad button, a key or an application command can trigger.
// The order is fixed: the core's mappings and the settings pages rely on it.

#include <QString>
#include <QStringList>
#include <optional>

namespace vt::input {

enum class RemoteCommand {
    none,
    up,
    down,
    left,
    right,
    select,
    back,
    home,
    menu,
    playPause,
    play,
    pause,
    stop,
    fastForward,
    rewind,
    next,
    previous,
    volumeUp,
    volumeDown,
    mute,
    search,
    library,
    calendar,
    settings,
    fullscreen,
    channelUp,
    channelDown,
    forward,
    favorites,
    guide,
    refresh,
};

inline constexpr int remoteCommandCount = 31;

// Its form on the wire, in the core's mappings and on the host's channel.
QString commandName(RemoteCommand command);
// The text shown to the user.
QString commandLabel(RemoteCommand command);
// The command whose name equals the text exactly; nothing for an unknown or empty text.
std::optional<RemoteCommand> commandByName(const QString& name);
QStringList commandNames();

bool isDirection(RemoteCommand command);

} // namespace vt::input
