// Rewind history: the newest state in full and, behind it, the differences to the earlier
// captures within a byte budget: the earlier state's bytes where the two differ (found by
// comparing them directly), or, where most of the state changed, their XOR as an LZ4 block. Used
// only on the thread that runs the core.
#pragma once

#include "frontend/core.h"

#include <base/launch.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace vt::retro_player::rewind {

struct RewindBuffer {
    std::vector<std::uint8_t> current;
    std::deque<std::vector<std::uint8_t>> deltas; // oldest first; size, kind, then the body
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t> next;   // the capture being taken, kept to reuse its memory
    std::vector<std::uint8_t> packed; // the record being made, kept likewise
    std::uint64_t max_bytes = 1 << 20;
    std::uint64_t used_bytes = 0;
    std::uint32_t granularity = 1;
    std::uint32_t counter = 0;
    std::uint32_t captures_to_size_check = 0; // captures left before the core's size is asked
};

// Captures between two questions of the state's size (a second of frames at granularity 1).
inline constexpr std::uint32_t kSizeRecheck = 60;

// Nothing unless rewind_enable is exactly "true"; logs the granularity and budget.
std::optional<RewindBuffer> from_settings(const retro_common::TextMap& settings);

void push_state(RewindBuffer& buffer, const frontend::LibretroCore& core);

// Loads the newest kept state and moves one capture back; false when nothing or no earlier
// capture is kept.
bool step_back(RewindBuffer& buffer, const frontend::LibretroCore& core);

} // namespace vt::retro_player::rewind
