// Run-ahead: one instance, a second instance from a copy of the core, or preemptive frames,
// chosen once a session and lowered or turned off when the PC can't keep up. Main thread only;
// the callback-state lock is taken briefly and never held across a call into a core.
#pragma once

#include "frontend/core.h"
#include "frontend/state.h"

#include <base/launch.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vt::retro_player::runahead {

// The game as the second instance loads it: the bytes are borrowed from the content the run
// keeps (one buffer for the run, however many instances load it).
struct Game {
    std::string path;
    std::optional<std::span<const std::uint8_t>> data;
};

struct Off {};
struct OneInstance {
    // The state of the visible frame, in a buffer kept from frame to frame at the core's last
    // state size (asking the size each frame costs some cores a whole save: mGBA's does one).
    std::vector<std::uint8_t> state;
    // The core was left where the shown frame took it, `state` holding the real one: while the
    // input stays as it was, that is the very state the next hidden frame would make, so the
    // hidden frame and the load are skipped. Only while nothing but run_frame uses the core
    // (settle first).
    bool ahead = false;
    // More than one frame ahead, the states after the real one's hidden frames, `kept` of them
    // from `next` on, oldest first: while the input holds, the oldest is the next real state.
    // Kept (and the core left ahead) only from a frame whose input held, so input changing every
    // frame costs no saves. The buffers stay between frames, as `state` does.
    std::vector<std::vector<std::uint8_t>> hidden;
    std::size_t kept = 0;
    std::size_t next = 0;
};
struct SecondInstance {
    std::unique_ptr<frontend::LibretroCore> core;
};
struct Preemptive {
    std::vector<std::vector<std::uint8_t>> ring;
    std::size_t index = 0;
    std::uint64_t filled = 0;
};
using RunAheadMode = std::variant<Off, OneInstance, SecondInstance, Preemptive>;

struct RunAhead {
    std::vector<std::string> messages;
    RunAheadMode mode;
    unsigned frames = 1;
    frontend::FrameInput last_input;
    std::uint32_t slow_frames = 0;
    bool resync = false;
};

struct Wishes {
    bool run_ahead = false;
    bool preemptive = false;
    bool secondary_permitted = true;
    unsigned frames = 1;
};
Wishes read_settings(const retro_common::TextMap& settings);

RunAhead from_settings(const retro_common::Launch& launch, frontend::LibretroCore& core,
                       const Game& game, bool deterministic, bool hardware_rendered = false);

// The core copied as "<stem>_secondary.so" into a fresh private folder, opened as its own
// handle, the game loaded and the state applied; the callbacks the first instance registered
// are kept whatever the copy registers.
tl::expected<std::unique_ptr<frontend::LibretroCore>, std::string>
open_second_instance(const std::string& core_path, const Game& game,
                     const std::vector<std::uint8_t>& state);

// One displayed frame. `alone`: nothing else reads or writes the core until the next call
// (no rewind capture, no memory cheats), so one instance may leave the core ahead.
void run_frame(RunAhead& ahead, frontend::LibretroCore& core, bool alone = false);
// The core back at the real state, before anything other than run_frame uses it.
void settle(RunAhead& ahead, const frontend::LibretroCore& core);
void adapt(RunAhead& ahead, const frontend::LibretroCore& core,
           std::chrono::steady_clock::duration took, std::chrono::steady_clock::duration period);
void turn_off(RunAhead& ahead, const std::string& reason);
std::string describe(const RunAhead& ahead);
// After a slot load, and every rewound, fast-forwarded, slow or paused frame: the core's state
// was set from outside (a core left ahead was settled before that).
void invalidate(RunAhead& ahead);

} // namespace vt::retro_player::runahead
