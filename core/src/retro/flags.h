// The process-wide flags that tie a retro game to remote and pad input. Plain atomics, read
// without a lock by the remote and pad handlers; header-only so the remote-control code can read
// them without linking the retro area.
#pragma once

#include <atomic>

namespace vt::retro {

// Set by "retro.capture" while the controller set-up collects pad input: the pad thread then
// reports raw pad inputs ("padRaw") instead of navigation buttons.
inline std::atomic<bool> pad_capture{false};

// From the start of a player until its session ends.
inline std::atomic<bool> game_session_active{false};
// While the player reports the game running unpaused ("started", "resumed").
inline std::atomic<bool> game_playing{false};

} // namespace vt::retro
