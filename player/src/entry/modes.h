// The player's modes, found by name in one table. A mode gets the launch record and the command
// line and gives the process's exit code.
#pragma once

#include "base/launch.h"
#include "entry/arguments.h"

#include <span>
#include <string_view>

namespace vt::retro_player::entry {

struct ModeRow {
    std::string_view name; // compared byte for byte
    int (*run)(const retro_common::Launch& launch, const Arguments& arguments);
};

// The modes this player runs ("play", "headless" and "options" join as they are built).
std::span<const ModeRow> modes();

} // namespace vt::retro_player::entry
