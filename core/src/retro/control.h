// The commands that steer a running game: pause and the pause menu, resume, fast forward, the
// frame statistics, the disc, the save-state slots, quitting, and the forced end of a player.
//
// Each takes a reference to the running game's session under the state lock and releases the
// lock before it sends, waits, starts a thread or looks at a slot's files.
#pragma once

#include "runtime/async.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vt::retro {

struct RetroState;

inline constexpr std::string_view kSaveFailed = "The game couldn't be saved.";
inline constexpr std::string_view kLoadFailed = "That save couldn't be loaded.";

// The four slot entries of a game file's states in the folder: {"slot", "save", "modified",
// "image"}.
Json slot_list(const std::string& game_path, const std::filesystem::path& states);
// "retro.slots": the slots of a library game; [] for an id the library doesn't hold.
Json handle_slots(RetroState& state, const std::string& game_id);

// Posts "retroPause" while a game runs (and marks it paused); nothing otherwise.
void post_pause_menu(RetroState& state, std::optional<std::string> screenshot, bool fast_forward);

void handle_pause(RetroState& state);
void handle_pause_shown(RetroState& state);
// Sends the system's settings, then "resume", waiting up to 3 s; the game counts as not paused
// after it either way. Blocks.
void resume_game(RetroState& state);
void handle_fast_forward(RetroState& state, bool on);
void handle_stats(RetroState& state, bool on);
void handle_set_disc(RetroState& state, std::uint32_t index);
// The slots after the save ([] when no game runs); kSaveFailed without an ok "stateSaved" within
// 6 s. The wait for the player is awaited; the slots' files are only looked at.
awaitable<tl::expected<Json, std::string>> save_slot(std::shared_ptr<RetroState> state,
                                                     std::uint32_t slot);
// Whether the player loaded the slot; kLoadFailed (the game left paused) without an ok
// "stateLoaded" within 6 s. The caller resumes the game after it (resume_game blocks).
awaitable<tl::expected<void, std::string>> load_slot(std::shared_ptr<RetroState> state,
                                                     std::uint32_t slot);
// Sends "quit" and kills the player after the grace time when it still runs then; false when
// the thread that waits can't be started.
bool handle_quit_game(const std::shared_ptr<RetroState>& state);
// Kills the running player through its own process handle; false when no game runs.
bool kill_player(RetroState& state);

} // namespace vt::retro
