// What remote input needs of a running retro game: the session flags and the capture flag of the
// retro controls screen, and the pause of a running game. They live here, below the retro area,
// which sets them: the remote and pad handlers read them without linking the retro area. The
// retro start-up sets the pause once; until it does, no game can be paused from here.
#pragma once

#include <atomic>

namespace vt::retro {

// Plain atomics, read without a lock by the remote and pad handlers.
// Set by "retro.capture" while the controller set-up collects pad input: the pad thread then
// reports raw pad inputs ("padRaw") instead of navigation buttons.
inline std::atomic<bool> pad_capture{false};

// From the start of a player until its session ends.
inline std::atomic<bool> game_session_active{false};
// While the player reports the game running unpaused ("started", "resumed").
inline std::atomic<bool> game_playing{false};

// How a running game is paused (the retro state's handle_pause when it has a running player).
// Set once, by the retro start-up; false when it was set before.
bool set_pause_handler(void (*pause)());
// Pauses the running game, if there is one.
void handle_pause();

} // namespace vt::retro
