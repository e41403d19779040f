// The game's cheats: code cheats handed to the core through retro_cheat_reset and
// retro_cheat_set, and memory cheats the player writes into the core's system RAM once per
// displayed frame, over the RAM regions laid end to end as one address space.
//
// Main thread only, between frames: the region list is copied out under the callback-state lock
// and the RAM written without it.
#pragma once

#include "base/cheats.h"
#include "base/launch.h"
#include "frontend/core.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vt::retro_player::cheats {

// The cheat record of the cheat files, shared with the core library's cheat routines.
using CheatEntry = retro_common::CheatEntry;

struct PlayerCheats {
    std::vector<CheatEntry> cheats;   // file order
    std::optional<std::string> file;  // absent without a cheat folder
    std::set<std::size_t> cut_logged; // cheats whose cut repeat count was logged
};

// A memory cheat writes at most this many times a frame (a downloaded file can ask 4 billion).
inline constexpr std::uint32_t kMaxRepeats = 65536;

// The game's cheat file (<cheatsDir>/<core's library name>/<game stem>.cht) read into a list,
// logged "cheats: <n> in <path>" when it holds any, kept only with apply_cheats_after_load
// "true", then handed over with apply (so the core's cheats are reset either way). Without a
// cheat folder: no file, no cheats. A file that can't be read is an empty list.
PlayerCheats load(const retro_common::Launch& launch, const frontend::LibretroCore& core);

// The cheat file read again (a missing one is an empty list), "cheats: <n> on" logged with the
// number of enabled entries, then apply. Nothing without a file.
void reload(PlayerCheats& cheats, const frontend::LibretroCore& core);

// retro_cheat_reset, then retro_cheat_set(n, true, code) for the enabled code cheats numbered
// from 0 (a code holding a NUL is skipped, its number used up). Nothing without a file.
void apply(const PlayerCheats& cheats, const frontend::LibretroCore& core);

// Whether any enabled memory cheat writes into the core after each frame.
bool writes_memory(const PlayerCheats& cheats);
// The enabled memory cheats, in order, conditions deciding on the entry after them.
void apply_memory_cheats(PlayerCheats& cheats, const frontend::LibretroCore& core);

} // namespace vt::retro_player::cheats
