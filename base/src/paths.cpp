/*
 * Works out where save states and option files lie, from the paths of the game and the folders and
 * the name of the core. The game's path is split into components to get its stem and its folder's
 * name, and join_path puts the results together. It all works on text: the disk isn't consulted,
 * and no link or ".." is resolved.
 */
#include "base/paths.h"

#include <vector>

namespace vt::retro_common {
namespace {

// The components that name something: no empty ones, no ".".
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string_view file_name(std::string_view path) {
    const auto parts = components(path);
    // A trailing slash doesn't matter: "/roms/a.gb/" gives "a.gb". A path of slashes alone has no
    // name.
    if (parts.empty() || parts.back() == "..") return {};
    return parts.back();
}

std::string_view stem_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot belongs to the name, so ".gb" stays whole; "a.b.gb" loses just its last
    // extension and gives "a.b".
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// The name of the folder that holds the file.
std::string_view parent_name(std::string_view path) {
    const auto parts = components(path);
    if (parts.size() < 2 || parts[parts.size() - 2] == "..") return {};
    return parts[parts.size() - 2];
}

} // namespace

std::string game_stem(std::string_view path) {
    return std::string(stem_of(file_name(path)));
}

// Appends the name part by part, with "_" in place of "." and "..", so these can't change the
// folder: "/d" and "a/../b" give "/d/a/_/b". The folder itself is taken as it is.
std::string join_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    for (std::size_t start = 0;;) {
        const std::size_t slash = name.find('/', start);
        // With no slash left, npos - start still reaches past the end, and substr stops at the
        // last character.
        const std::string_view part = name.substr(start, slash - start);
        out += part == "." || part == ".." ? std::string_view("_") : part;
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

StatePaths state_file_paths(std::string_view state_dir, std::string_view game, std::uint32_t slot) {
    // "/roms/Tetris.gb" in slot 2 gives "Tetris.state2", and its picture is "Tetris.state2.png".
    const std::string name = game_stem(game) + ".state" + std::to_string(slot);
    return {join_path(state_dir, name), join_path(state_dir, name + ".png")};
}

// From the narrowest scope to the widest: the game, the folder that holds it, the core. Callers
// tell them apart by position.
std::array<std::string, 3> option_file_paths(std::string_view config_dir, std::string_view core,
                                             std::string_view game) {
    const std::string folder = join_path(config_dir, core);
    return {join_path(folder, game_stem(game) + ".opt"),
            join_path(folder, std::string(parent_name(game)) + ".opt"),
            join_path(folder, std::string(core) + ".opt")};
}

std::string core_option_file(std::string_view config_dir, std::string_view core) {
    // The same path as the third entry of option_file_paths; change both together.
    return join_path(join_path(config_dir, core), std::string(core) + ".opt");
}

} // namespace vt::retro_common
