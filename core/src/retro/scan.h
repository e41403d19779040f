// The ROM folders and the library scan: which files make one game, its system, id and title,
// and the order of the library. A scan runs on a thread of its own, one at a time.
#pragma once

#include "retro/files.h"
#include "runtime/async.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro {

struct RetroState;

inline constexpr std::string_view kScanNotStarted = "Couldn't start the library scan.";

// Starts body on a thread of its own, never joined; false when no thread could be made.
using StartThread = bool (*)(std::function<void()> body);

// Stores the folder list (new folders prepared first), saves it and starts a scan.
tl::expected<void, std::string> handle_set_folders(const std::shared_ptr<RetroState>& state,
                                                   std::vector<std::string> folders,
                                                   StartThread start = async::start_detached);
// Makes "BIOS" and a folder for every system the ROM folder's subfolders don't name yet.
void create_system_folders(const std::filesystem::path& folder);

// Starts a scan unless one runs (then the request is dropped) and posts "retro". When no thread
// can be made the flag is cleared again, "retro" posted and kScanNotStarted returned.
tl::expected<void, std::string> spawn_scan(const std::shared_ptr<RetroState>& state,
                                           StartThread start = async::start_detached);
// The scan thread's body: scans, stores and saves the library, logs and posts.
void run_scan(std::vector<std::string> folders, std::shared_ptr<RetroState> state);

// One folder the walk listed.
struct ScannedFolder {
    std::filesystem::path path;
    std::vector<std::string> folder_names;        // nearest first, ending with the ROM folder's own
    std::vector<std::filesystem::path> playlists; // its entries named *.cue, *.m3u or *.gdi
};
struct ScannedFile {
    std::string path;   // as configured, then the names as listed
    std::size_t folder; // in ScanWalk::folders
};
// What a walk found, files in the order they were listed.
struct ScanWalk {
    std::vector<ScannedFolder> folders;
    std::vector<ScannedFile> files;
};
// Files up to 6 folders below folder; dot names, links and "BIOS" folders are passed over.
void walk_rom_folder(const std::filesystem::path& folder, std::vector<std::string> folder_names,
                     int depth, ScanWalk& out);
// The games of the folders, sorted by title (lower-cased, stable).
std::vector<Game> scan_library(const RetroState& state, const std::vector<std::string>& folders);

// 16 lower-case hex digits: the first 8 bytes of the SHA-256 of the lower-cased path text.
std::string game_id(std::string_view lowered_path);
std::string clean_title(std::string_view name);
// From "(disc " at pos up to the next ")", closed with ")".
std::string disc_label(std::string_view stem, std::size_t pos);
// The lower-cased file names a playlist ("m3u" or any other kind), cue or gdi sheet names.
std::vector<std::string> playlist_entries(std::string_view text, std::string_view kind);

// Sorts games by lower-cased title in byte order; equal titles keep their order.
void sort_games(std::vector<Game>& games);

} // namespace vt::retro
