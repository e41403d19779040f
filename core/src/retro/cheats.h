// A game's cheats: its own ".cht" file under the retro folder's "cheats", offered first from the
// cheat database of its system (matched by title) and copied from it at the first change; the
// favourite descriptions in "cheat-favorites.json"; a running game told to read them again.
//
// Every command reads the files afresh and answers the whole cheats document; the state lock is
// taken only to look up the game, the "vt_cheats" setting and the running game.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vt::retro {

struct RetroState;
struct RetroSystem;

inline constexpr std::string_view kCheatLineBreak = "Cheat text can't hold line breaks.";
inline constexpr std::string_view kCheatGone = "That cheat isn't there any more.";
inline constexpr std::string_view kCheatFileUnread = "That cheat file couldn't be read.";
inline constexpr std::string_view kNoCoreDetails = "The emulator's details are missing.";

// Debian's core information files (libretro-core-info), looked in last.
inline constexpr std::string_view kDebianCoreInfo = "/usr/share/libretro/info";

// The "corename" of the system's core information file (the asset "info", then Debian's), when
// it is a usable folder name: not empty, ".", "..", and without "/", "\" or NUL.
std::optional<std::string> core_info_name(const RetroState& state, const RetroSystem& system);

struct CheatDatabase {
    std::filesystem::path folder;
    std::vector<std::string> names; // the stems of its ".cht" files (any case), in listing order
};
CheatDatabase cheat_database(const RetroState& state, std::string_view database_name);

// The cheats document of a library game.
tl::expected<Json, std::string> handle_cheats(RetroState& state, const std::string& game_id);

tl::expected<Json, std::string> handle_add_cheat(RetroState& state, const std::string& game_id,
                                                 std::string desc, std::string code, bool enabled);
tl::expected<Json, std::string> handle_edit_cheat(RetroState& state, const std::string& game_id,
                                                  std::int64_t index, std::string desc,
                                                  std::string code);
tl::expected<Json, std::string> handle_delete_cheat(RetroState& state, const std::string& game_id,
                                                    std::int64_t index);
tl::expected<Json, std::string> handle_set_cheat(RetroState& state, const std::string& game_id,
                                                 std::int64_t index, bool on);
tl::expected<Json, std::string> handle_set_cheat_favorite(RetroState& state,
                                                          const std::string& game_id,
                                                          const std::string& desc, bool on);
// Replaces the game's own file by a copy of the database file that the listing names exactly.
tl::expected<Json, std::string>
handle_load_cheat_file(RetroState& state, const std::string& game_id, const std::string& name);
tl::expected<Json, std::string> handle_remove_cheats(RetroState& state, const std::string& game_id);

// Sends "cheats" to the player when that game is the one running; nothing otherwise.
void send_cheats_to_player(RetroState& state, const std::string& game_id);

} // namespace vt::retro
