// Which outside video players this machine has: VLC and mpv, found on the PATH or in the usual
// install places (Debian's /usr/bin, /usr/local/bin, snaps, flatpak exports). MPC-HC and MPC-BE
// are Windows programs and are never found here. Nothing is cached: every question looks again.
#pragma once

#include "runtime/json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vt::external {

// Where the detections look, besides the PATH.
struct Places {
    std::string path;                           // the PATH's text, folders separated by ":"
    std::vector<std::filesystem::path> folders; // tried after the PATH, in order
    // The flatpak export folders (system, then the user's), each holding <app id> links.
    std::vector<std::filesystem::path> flatpak_exports;
};

// The process's PATH; /usr/bin, /usr/local/bin, /snap/bin; /var/lib/flatpak/exports/bin and
// ~/.local/share/flatpak/exports/bin.
Places system_places();

// The first folder of the PATH that holds an existing file (not a folder) of that name; empty
// and relative entries are skipped.
std::optional<std::filesystem::path> find_on_path(const std::string& path, const std::string& name);

std::optional<std::filesystem::path> detect_vlc(const Places& places);
std::optional<std::filesystem::path> detect_mpv(const Places& places);

// The "external.players" reply: VLC then mpv, each {"id", "name", "path", "tracks"} when found.
Json list_players(const Places& places);

} // namespace vt::external
