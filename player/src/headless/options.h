// The "options" mode: loads a core without a game, lets it declare its options, and prints one
// JSON line {"ok":true,"library":…,"file":…,"categories":[…],"options":[…]} (exit 0), or
// {"ok":false,"error":…} (exit 1).
#pragma once

#include "base/launch.h"
#include "core_options/store.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace vt::retro_player::headless {

int options(const retro_common::Launch& launch);

// The "options" array: one object per definition, in order.
std::string option_entries(const std::vector<core_options::CoreOptionDef>& definitions,
                           const std::unordered_map<std::string, std::string>& values,
                           const core_options::CoreOptionStore& store);

// The little-endian 16-bit value at the offset of the core's system RAM as four upper-case
// hexadecimal digits; nothing when the RAM is absent or too short.
std::optional<std::string> peek_ram(void* (*get_memory_data)(unsigned),
                                    std::size_t (*get_memory_size)(unsigned), std::size_t offset);

} // namespace vt::retro_player::headless
