// "retro.launch": checks the game against the library and the running game, copies the BIOS
// files, makes sure of the core (and PPSSPP's system files), measures once how fast this PC runs
// the core, writes the launch file, opens the session's pipes and starts the retro player.
//
// A launching mark, set with the running check and cleared on every way out, keeps a second
// launch out until the first has recorded its game or failed.
#pragma once

#include "runtime/async.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <base/launch.h>

namespace vt::retro {

struct Game;
struct RetroState;
struct RetroSystem;

inline constexpr std::string_view kAlreadyRunning = "A game is already running.";
inline constexpr std::string_view kNotInLibrary = "That game isn't in your ROM folders any more.";
inline constexpr std::string_view kNoPlayer =
    "The game player isn't installed with this copy of Vantrel. Reinstall Vantrel to play retro "
    "games.";

// "slot" of "retro.launch": a JSON whole number of 0 or more gives its low 32 bits.
std::optional<std::uint32_t> launch_slot(const Json& value);

awaitable<tl::expected<void, std::string>> handle_launch(std::shared_ptr<RetroState> state,
                                                         std::string game_id,
                                                         std::optional<std::uint32_t> slot);

// The blocking rest of a launch: folders, settings, the speed test, the launch file, the pipes,
// the player and the session record. The caller holds the launching mark.
tl::expected<void, std::string> start_player(const std::shared_ptr<RetroState>& state, Game game,
                                             const RetroSystem& system,
                                             const std::filesystem::path& core,
                                             std::optional<std::uint32_t> slot);

// Copies the "BIOS" folder of every ROM folder into <retro>/system.
void copy_bios_files(RetroState& state);
// Copies one tree, three folder levels deep at most, skipping links and files of the same size.
void copy_bios_tree(const std::filesystem::path& source, const std::filesystem::path& target,
                    int depth);

// The first line of text that is JSON on its own.
std::optional<Json> first_json_line(std::string_view text);

// benchmarks.json: empty when missing or not an object of numbers.
std::map<std::string, double> read_benchmarks(const std::filesystem::path& folder);

// The share of a frame the core needed in a headless run of the smallest game it serves, saved
// in benchmarks.json; none without a game, or when the run fails or doesn't finish in time.
std::optional<double> run_speed_test(RetroState& state, const std::filesystem::path& core,
                                     const std::string& core_key,
                                     std::map<std::string, double> benchmarks);

// The launch file's values for a game (the speed test and the options probe fill their own).
retro_common::Launch game_launch(const RetroState& state, const Game& game,
                                 const std::filesystem::path& core,
                                 std::optional<std::uint32_t> slot);

} // namespace vt::retro
