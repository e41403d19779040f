// Files another part of the program hands the core through the private run-time folder (the
// player's audio stretches, the live-subtitle chunks): the core reads such a file and deletes it,
// so it takes only what really is one of them. A path named in a command is never trusted to
// point there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vt::remotes {

// The bytes of path, which is then deleted, when it names a regular file (not a link, a folder
// or a device) directly inside private_runtime_folder() and of at most max_bytes. Anything else
// gives nothing and is left where it is. A file that passes but cannot be read whole gives
// nothing too, and is deleted all the same.
std::optional<std::string> take_private_file(const std::filesystem::path& path,
                                             std::uintmax_t max_bytes);

} // namespace vt::remotes
