// The "play" mode: the pipes to Vantrel, then the run loop that opens the game window, loads the
// core and the game, runs one emulated frame a pass and follows Vantrel's commands until a quit,
// the window's close or the core's own shutdown ends the run.
#pragma once

#include <base/launch.h>

namespace vt::retro_player::runloop {

// The exit code: 0 for an orderly end, 1 when the run failed to start.
int play(const retro_common::Launch& launch);

} // namespace vt::retro_player::runloop
