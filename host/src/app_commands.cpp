/*
 * Three constant tables turn Qt keys into numbers and numbers into names, each searched from the
 * top, with an empty result for what has no row. A key can have a virtual-key code, a command
 * number, both or neither, so callers must treat the two lookups as separate questions. The
 * command numbers link two tables: what app_command_for_key returns is what app_command_name
 * takes, and some of those numbers have no name.
 */
#include "app_commands.h"

#include <Qt>

#include <algorithm>
#include <array>
#include <utility>

namespace vt::host {
namespace {

struct Named {
    int number;
    std::string_view name;
};

// Volume (8 to 10) and browser stop (4) have key rows below but no name here. 46 is the reverse:
// named, yet given by no key row, because Key_MediaPlay maps to 14.
constexpr std::array kNamedCommands{
    Named{1, "back"},         Named{2, "forward"},   Named{3, "refresh"},
    Named{5, "search"},       Named{6, "favorites"}, Named{7, "home"},
    Named{11, "next"},        Named{12, "previous"}, Named{13, "stop"},
    Named{14, "playPause"},   Named{46, "play"},     Named{47, "pause"},
    Named{49, "fastForward"}, Named{50, "rewind"},   Named{51, "channelUp"},
    Named{52, "channelDown"},
};

constexpr std::array kKeyCommands{
    std::pair{Qt::Key_Back, 1},
    std::pair{Qt::Key_Forward, 2},
    std::pair{Qt::Key_Refresh, 3},
    std::pair{Qt::Key_Stop, 4},
    std::pair{Qt::Key_Search, 5},
    std::pair{Qt::Key_Favorites, 6},
    std::pair{Qt::Key_HomePage, 7},
    std::pair{Qt::Key_VolumeMute, 8},
    std::pair{Qt::Key_VolumeDown, 9},
    std::pair{Qt::Key_VolumeUp, 10},
    std::pair{Qt::Key_MediaNext, 11},
    std::pair{Qt::Key_MediaPrevious, 12},
    std::pair{Qt::Key_MediaStop, 13},
    std::pair{Qt::Key_MediaTogglePlayPause, 14},
    // XF86AudioPlay is the one Play/Pause key of a Linux keyboard or remote: the toggle.
    std::pair{Qt::Key_MediaPlay, 14},
    std::pair{Qt::Key_MediaPause, 47},
    std::pair{Qt::Key_AudioForward, 49},
    std::pair{Qt::Key_AudioRewind, 50},
    std::pair{Qt::Key_ChannelUp, 51},
    std::pair{Qt::Key_ChannelDown, 52},
};

// Return and Enter share 0x0D, so a caller can't tell them apart by this code. Keys such as
// Key_MediaPause and Key_ChannelUp have a command number but no row here.
constexpr std::array kVirtualKeys{
    std::pair{Qt::Key_Backspace, 0x08},
    std::pair{Qt::Key_Tab, 0x09},
    std::pair{Qt::Key_Return, 0x0D},
    std::pair{Qt::Key_Enter, 0x0D},
    std::pair{Qt::Key_Escape, 0x1B},
    std::pair{Qt::Key_Space, 0x20},
    std::pair{Qt::Key_PageUp, 0x21},
    std::pair{Qt::Key_PageDown, 0x22},
    std::pair{Qt::Key_End, 0x23},
    std::pair{Qt::Key_Home, 0x24},
    std::pair{Qt::Key_Left, 0x25},
    std::pair{Qt::Key_Up, 0x26},
    std::pair{Qt::Key_Right, 0x27},
    std::pair{Qt::Key_Down, 0x28},
    std::pair{Qt::Key_Delete, 0x2E},
    std::pair{Qt::Key_Back, 0xA6},
    std::pair{Qt::Key_Forward, 0xA7},
    std::pair{Qt::Key_Refresh, 0xA8},
    std::pair{Qt::Key_Stop, 0xA9},
    std::pair{Qt::Key_Search, 0xAA},
    std::pair{Qt::Key_Favorites, 0xAB},
    std::pair{Qt::Key_HomePage, 0xAC},
    std::pair{Qt::Key_VolumeMute, 0xAD},
    std::pair{Qt::Key_VolumeDown, 0xAE},
    std::pair{Qt::Key_VolumeUp, 0xAF},
    std::pair{Qt::Key_MediaNext, 0xB0},
    std::pair{Qt::Key_MediaPrevious, 0xB1},
    std::pair{Qt::Key_MediaStop, 0xB2},
    std::pair{Qt::Key_MediaTogglePlayPause, 0xB3},
    // The X server's play key (XF86AudioPlay, from the play/pause key of a Linux keyboard or
    // remote): the toggle a Windows keyboard sends.
    std::pair{Qt::Key_MediaPlay, 0xB3},
};

// The first matching row wins, so a second row for the same key would never be reached.
template <typename Table> std::optional<int> lookup(const Table& table, int key) {
    auto it = std::find_if(table.begin(), table.end(),
                           [key](const auto& row) { return row.first == key; });
    if (it == table.end()) return std::nullopt;
    return it->second;
}

} // namespace

// The view points into a string literal, so it stays valid after the call.
std::optional<std::string_view> app_command_name(int number) {
    auto it = std::find_if(kNamedCommands.begin(), kNamedCommands.end(),
                           [number](const Named& n) { return n.number == number; });
    if (it == kNamedCommands.end()) return std::nullopt;
    return it->name;
}

std::optional<int> app_command_for_key(int qt_key) {
    return lookup(kKeyCommands, qt_key);
}

std::optional<int> virtual_key_for(int qt_key) {
    // For letters and digits Qt's key values equal the Windows codes (A is 0x41 in both), so they
    // need no rows.
    if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) ||
        (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9))
        return qt_key;
    // Both numberings run without gaps: F5 gives 0x70 + 4 = 0x74. The Windows codes end at F24,
    // while Qt's go on.
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 0x70 + (qt_key - Qt::Key_F1);
    return lookup(kVirtualKeys, qt_key);
}

} // namespace vt::host
