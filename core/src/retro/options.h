// A core's options: listed by the retro player's "options" mode (one JSON line on its standard
// output), kept in the option files of three scopes (the game, its content folder, the core),
// changed and reset here, and pushed into a running game of the same system.
#pragma once

#include "runtime/async.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace vt::retro {

struct RetroState;

inline constexpr std::string_view kOptionLineBreak = "An option can't hold line breaks.";
inline constexpr std::string_view kNoOptions = "The emulator didn't list its options.";
inline constexpr std::string_view kNoLibraryName = "The emulator has no name.";

// The option list: the player's answer with "scope" and "emulator" added. game_id empty: no game.
awaitable<tl::expected<Json, std::string>>
handle_core_options(std::shared_ptr<RetroState> state, std::string system, std::string game_id);
awaitable<tl::expected<Json, std::string>>
handle_set_core_option(std::shared_ptr<RetroState> state, std::string system, std::string game_id,
                       std::string key, std::string value, std::string scope);
awaitable<tl::expected<Json, std::string>>
handle_reset_core_options(std::shared_ptr<RetroState> state, std::string system,
                          std::string game_id, std::string scope);

// One "coreOption" a key (ascending) to the running game when it is of that system: the
// options' defaults with the applying option file's pairs on top.
void send_options_to_player(RetroState& state, const std::string& system, const Json& list);

} // namespace vt::retro
