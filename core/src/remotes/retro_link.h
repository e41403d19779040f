// What remote input needs of a running retro game: the session flags and the capture flag of the
// retro controls screen (the retro area's header-only flags), and the pause of a running game.
// The retro start-up sets the pause once; until it does, no game can be paused from here.
#pragma once

#include "retro/flags.h"

namespace vt::retro {

// How a running game is paused (the retro state's handle_pause when it has a running player).
// Set once, by the retro start-up; false when it was set before.
bool set_pause_handler(void (*pause)());
// Pauses the running game, if there is one.
void handle_pause();

} // namespace vt::retro
