/*
 * Answers each registry read with none, whatever root, subkey or value name is asked for.
 */
#include "player/registry.h"

namespace vt::player::external {

std::optional<std::string> read_registry_string(Hive, const std::string&,
                                                const std::optional<std::string>&) {
    return std::nullopt;
}

} // namespace vt::player::external
