// Removing an installed game through its store's record: Epic's and Amazon's tools and a Steam
// request remove theirs; a GOG game, which this system installed, has its own uninstaller run and
// its folder removed with the guarded removal here. Never while the game plays or has a download
// waiting, running or paused.
#pragma once

#include "pcgames/state.h"

#include <tl/expected.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::pcgames {

// A file that marks a GOG game's folder: "goggame-….info" or "unins….exe", in any case.
bool is_gog_marker_file(std::string_view name);
// The folder's first "unins….exe" (in this case) in the order the system lists it.
std::optional<fs::path> find_gog_uninstaller(const fs::path& folder);

// What a removal did: entries removed and entries that couldn't be.
struct Removal {
    std::size_t removed = 0;
    std::size_t failed = 0;
};
// Removes the folder with everything in it, a symbolic link as the link itself. Blocking.
Removal remove_tree(const fs::path& folder);

// Whether a GOG game's folder may be removed: a real folder (not a link) of an absolute path that
// holds a marker file and is neither a root, nor the install folder or the home folder, nor one
// holding either of them.
bool removable_game_folder(const fs::path& folder, const fs::path& install_dir,
                           const fs::path& home);

// A store tool's uninstall run: its failure summary when it doesn't end with 0.
awaitable<tl::expected<void, std::string>> run_uninstall_tool(StatePtr state, std::string store,
                                                              std::vector<std::string> arguments);

awaitable<tl::expected<void, std::string>> handle_uninstall(StatePtr state, std::string store,
                                                            std::string id);

} // namespace vt::pcgames
