// The current user's private folder for run-time files (sockets, logs, hand-over files), shared
// by the core and the retro player.
#pragma once

#include <filesystem>
#include <optional>

namespace vt::platform {

// $XDG_RUNTIME_DIR/vantrel, else "vantrel-<uid>" in the temporary folder ($TMPDIR, else /tmp).
// Created 0700; refused when it is a symbolic link, not a folder, or owned by someone else.
std::optional<std::filesystem::path> private_runtime_folder();

} // namespace vt::platform
