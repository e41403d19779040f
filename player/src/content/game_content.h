// The game as the core can take it: a plain file passed on (its bytes read for a core that wants
// them in memory), or a zip or 7z unpacked with libarchive into the player's private folder, with
// the file to play chosen from what it holds.
#pragma once

#include "frontend/core.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro_player::content {

struct GameContent {
    std::string path;                              // what the core is given
    std::optional<std::vector<std::uint8_t>> data; // absent for a core that needs the path
    std::optional<std::filesystem::path> folder;   // what this run unpacked, removed with it

    GameContent() = default;
    GameContent(GameContent&& other) noexcept;
    GameContent& operator=(GameContent&& other) noexcept;
    GameContent(const GameContent&) = delete;
    GameContent& operator=(const GameContent&) = delete;
    ~GameContent();
};

// The most a game handed to a core in memory may be: above any cartridge such a core plays (the
// largest, a Nintendo DS card, holds 512 MiB). A larger file is refused before it is read.
inline constexpr std::uint64_t kLargestGameInMemory = std::uint64_t{1} << 30;
// The most an archive may unpack to on disk (a dual-layer DVD image is 8.5 GB).
inline constexpr std::uint64_t kLargestUnpacked = std::uint64_t{16} << 30;

// The error text is meant for the user: the run ends with it. A plain file for a core that wants
// its bytes is read once, straight into the buffer the content keeps.
tl::expected<GameContent, std::string> unpack_archive(const std::string& rom,
                                                      const frontend::SystemInfo& core);

// "vantrel-retro-<pid>" in the private run-time folder: made fresh with mode 0700 by the first
// call of the process (never through a link), then the same folder for the unpacked game and
// the run-ahead core copy.
tl::expected<std::filesystem::path, std::string> process_folder();
// Removes the process folder and what is left in it (the end of a run).
void remove_process_folder();
// The private run-time folder that holds the process folders, the one the core makes its pipes
// in: $XDG_RUNTIME_DIR/vantrel, else vantrel-<uid> in $TMPDIR or /tmp (made 0700, refused when
// it isn't a real folder of this user); the system's text when neither can be had.
tl::expected<std::filesystem::path, std::string> runtime_folder();
// Folders of players that no longer run (or whose name has no process id).
void clean_stale_folders();
// Whether that process id runs: kill(pid, 0) succeeds or fails with EPERM.
bool process_running(std::uint32_t pid);

// Lower-case text after the last "." of the final component; empty without one (a leading dot
// alone and ".." don't count).
std::string extension_of(std::string_view name);
// 0 (m3u) to 8 (iso), 9 for everything else.
int extension_rank(std::string_view name);
// The best name among those whose extension the core lists, else the first; nothing for none.
std::optional<std::string> choose_playable(const std::vector<std::string>& names,
                                           const std::vector<std::string>& extensions);
// Every file below the folder (links to folders not followed), relative, in directory order.
std::vector<std::string> list_files(const std::filesystem::path& folder);

} // namespace vt::retro_player::content
