// Run-ahead: one instance, a second instance from a copy of the core, or preemptive frames,
// chosen once a session and lowered or turned off when the PC can't keep up. Main thread only;
// the callback-state lock is taken briefly and never held across a call into a core.
#pragma once

#include "frontend/core.h"
#include "frontend/state.h"

#include <retro_common/launch.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vt::retro_player::runahead {

struct Game {
    std::string path;
    std::optional<std::vector<std::uint8_t>> data;
};

struct Off {};
struct OneInstance {
    // The state of the visible frame, in a buffer kept from frame to frame at the core's last
    // state size (asking the size each frame costs some cores a whole save: mGBA's does one).
    std::vector<std::uint8_t> state;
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

void run_frame(RunAhead& ahead, frontend::LibretroCore& core);
void adapt(RunAhead& ahead, std::chrono::steady_clock::duration took,
           std::chrono::steady_clock::duration period);
void turn_off(RunAhead& ahead, const std::string& reason);
std::string describe(const RunAhead& ahead);
// After a slot load, and every rewound, fast-forwarded, slow or paused frame.
void invalidate(RunAhead& ahead);

} // namespace vt::retro_player::runahead
