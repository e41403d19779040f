// The names of a game's per-game files, from its path: the stem rule, the state slot files and
// the core-option files. Paths are joined with "/".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt::retro_common {

// The last component's name without its extension (the text before its last "."); a name
// whose only "." is its first character stays whole; empty when the path has no file name
// (empty, "/", or ending in "..").
std::string game_stem(std::string_view path);

// folder + "/" + name, without a second "/" and without one after an empty folder. A "." or ".."
// part of the name (a core names itself) is written "_", so that the result stays inside the
// folder.
std::string join_path(std::string_view folder, std::string_view name);

struct StatePaths {
    std::string state;     // <stateDir>/<stem>.state<slot>
    std::string thumbnail; // the state file's name + ".png"
};
StatePaths state_file_paths(std::string_view state_dir, std::string_view game, std::uint32_t slot);

// The three core-option files in precedence order, all in <configDir>/<core>/: the game's
// (<stem>.opt), its content folder's (<folder name>.opt) and the core's (<core>.opt).
std::array<std::string, 3> option_file_paths(std::string_view config_dir, std::string_view core,
                                             std::string_view game);
// Only the core's own file.
std::string core_option_file(std::string_view config_dir, std::string_view core);

} // namespace vt::retro_common
