// What remote input needs of a running retro game: the two session flags, the capture flag of the
// retro controls screen, and the pause of a running game. The retro session writes the flags
// (without a lock: nothing is ordered with them) and sets the pause once; until it does, no game
// runs as far as remotes can tell.
#pragma once

#include <atomic>

namespace vt::retro {

// A game session is active: set when the player is launched, cleared when the session ends.
extern std::atomic<bool> session_active;
// The game is playing: set by the player's events, cleared when it pauses or ends.
extern std::atomic<bool> game_playing;
// The controls screen binds pad inputs: the pad thread reports raw names instead of navigation.
extern std::atomic<bool> pad_capture;

// How a running game is paused (the retro state's handle_pause when it has a running player).
// Set once, by the retro start-up; false when it was set before.
bool set_pause_handler(void (*pause)());
// Pauses the running game, if there is one.
void handle_pause();

} // namespace vt::retro
