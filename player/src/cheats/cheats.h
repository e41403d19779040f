// The game's cheats: code cheats handed to the core through retro_cheat_reset and
// retro_cheat_set, and memory cheats the player writes into the core's system RAM once per
// displayed frame, over the RAM regions laid end to end as one address space.
//
// Main thread only, between frames: the region list is copied out under the callback-state lock
// and the RAM written without it.
#pragma once

#include "frontend/core.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vt::retro_player::cheats {

// One cheat of a cheat file, with the defaults a cheat gets when the file doesn't give a field.
struct CheatEntry {
    std::string desc;
    std::string code;
    std::uint32_t handler = 0; // 0: the core applies the code; 1: a memory cheat of ours
    std::uint32_t memory_search_size = 3;
    std::uint32_t cheat_type = 1;
    std::uint32_t value = 0;
    std::uint32_t address = 0;
    std::uint32_t address_bit_position = 0;
    std::uint32_t repeat_count = 1;
    std::uint32_t repeat_add_to_value = 0;
    std::uint32_t repeat_add_to_address = 1;
    bool enable = false;
};

struct PlayerCheats {
    std::vector<CheatEntry> cheats;   // file order
    std::optional<std::string> file;  // absent without a cheat folder
    std::set<std::size_t> cut_logged; // cheats whose cut repeat count was logged
};

// A memory cheat writes at most this many times a frame (a downloaded file can ask 4 billion).
inline constexpr std::uint32_t kMaxRepeats = 65536;

// retro_cheat_reset, then retro_cheat_set(n, true, code) for the enabled code cheats numbered
// from 0 (a code holding a NUL is skipped, its number used up). Nothing without a file.
void apply(const PlayerCheats& cheats, const frontend::LibretroCore& core);

// The enabled memory cheats, in order, conditions deciding on the entry after them.
void apply_memory_cheats(PlayerCheats& cheats, const frontend::LibretroCore& core);

} // namespace vt::retro_player::cheats
