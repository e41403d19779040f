/*
 * Converts commands to and from text through one table, using the enum value as the row number in
 * both directions. A new command therefore needs its row at the same position as in the enum, and
 * remoteCommandCount raised with it: a row too many does not compile, while a row too few leaves
 * null texts at the end.
 */
#include "input/remote_command.h"

#include <array>

namespace vt::input {
namespace {

struct CommandRow {
    const char* name;
    const char* label;
};

// Indexed by RemoteCommand.
constexpr std::array<CommandRow, remoteCommandCount> commandTable{{
    {"none", "Nothing"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"select", "OK / Select"},
    {"back", "Back"},
    {"home", "Home"},
    {"menu", "Menu"},
    {"playPause", "Play/Pause"},
    {"play", "Play"},
    {"pause", "Pause"},
    {"stop", "Stop"},
    {"fastForward", "Fast-forward"},
    {"rewind", "Rewind"},
    {"next", "Next"},
    {"previous", "Previous"},
    {"volumeUp", "Volume up"},
    {"volumeDown", "Volume down"},
    {"mute", "Mute"},
    {"search", "Search"},
    {"library", "Library"},
    {"calendar", "Calendar"},
    {"settings", "Settings"},
    {"fullscreen", "Fullscreen"},
    {"channelUp", "Channel up"},
    {"channelDown", "Channel down"},
    {"forward", "Forward"},
    {"favorites", "Favorites"},
    {"guide", "Guide"},
    {"refresh", "Refresh"},
}};

// The value must be one of the enum's own, since the index is not checked.
const CommandRow& row(RemoteCommand command) {
    return commandTable[static_cast<std::size_t>(command)];
}

} // namespace

QString commandName(RemoteCommand command) {
    return QString::fromLatin1(row(command).name);
}

QString commandLabel(RemoteCommand command) {
    return QString::fromUtf8(row(command).label);
}

// The row number is the answer: "select" stands in row 5 and gives RemoteCommand::select. The text
// "none" is a known name too and gives RemoteCommand::none, not an empty result.
std::optional<RemoteCommand> commandByName(const QString& name) {
    for (std::size_t i = 0; i < commandTable.size(); ++i) {
        if (name == QLatin1String(commandTable[i].name)) return static_cast<RemoteCommand>(i);
    }
    return std::nullopt;
}

// In enum order, with "none" first.
QStringList commandNames() {
    QStringList names;
    for (const auto& entry : commandTable)
        names << QString::fromLatin1(entry.name);
    return names;
}

bool isDirection(RemoteCommand command) {
    return command == RemoteCommand::up || command == RemoteCommand::down ||
           command == RemoteCommand::left || command == RemoteCommand::right;
}

} // namespace vt::input
