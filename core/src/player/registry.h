// Texts of the system's settings registry, which the outside-player detection and the region
// lookup read. This system keeps no registry, so every read answers none; callers then use
// their other ways of finding a player or a region.
#pragma once

#include <optional>
#include <string>

namespace vt::player::external {

enum class Hive { local_machine, current_user };

// The text under subkey and value name (the key's default value without one); none when there
// is none.
std::optional<std::string> read_registry_string(Hive root, const std::string& subkey,
                                                const std::optional<std::string>& value_name);

} // namespace vt::player::external
