// The whole life of the vantrel-retro process: the command line, the launch file, the log, one
// mode, and the end of the process with the mode's exit code (0 and 1 from play, 2 for a bad
// command line, an unreadable launch file or an unknown mode, the probes' own codes).
#pragma once

#include "entry/modes.h"

#include <span>

namespace vt::retro_player::entry {

inline constexpr const char* kUsage =
    "usage: vantrel-retro play|headless --config <launch.json> [--frames N]\n";
inline constexpr const char* kVersion = "0.1.0";

// Never returns: every way out ends the process (std::_Exit after flushing standard output, so
// no static destructor races a thread still running).
[[noreturn]] void player_main(int argc, char** argv, std::span<const ModeRow> table = modes());

} // namespace vt::retro_player::entry
