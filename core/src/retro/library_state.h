// The "retro" document: the library with every game's entry, the recently played, the running
// game and the play statistics; its publication, and the few library changes that post it.
#pragma once

#include "retro/files.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vt::retro {

struct RetroState;
struct NameIndex;

using IndexSnapshot = std::map<std::string, std::shared_ptr<const NameIndex>>;

// The document written as compact JSON text, as json::dump would write it. Takes the state lock
// (then briefly the thumbnail lock) for the whole writing.
std::string state_text(RetroState& state);
// The same document as a value.
Json build_state(RetroState& state);
// Builds the document and posts it as "retro" (only when its text changed).
void publish_state(const std::shared_ptr<RetroState>& state);

// The name a game's pictures are matched by: its database name, else its file's stem.
std::string thumbnail_match_key(const Game& game);

// One game's entry written onto out, its pictures below thumbnail_host; the caller holds the
// state lock.
void append_game_entry(std::string& out, const Game& game, const IndexSnapshot& indexes,
                       const RetroState& state, std::string_view thumbnail_host);

// Seconds by local weekday (Monday first) and hour, in the computer's time zone.
Json heat_map(const RetroState& state);

// "retro.complete": marks (or unmarks) a game, saves "stats.json" and posts.
void handle_complete(const std::shared_ptr<RetroState>& state, const std::string& id,
                     bool completed);
// Replaces the last error and posts.
void set_last_error(const std::shared_ptr<RetroState>& state, std::optional<std::string> error);

// Counts a finished session (from start to now) into the statistics and saves them.
void count_finished_session(const std::shared_ptr<RetroState>& state, const std::string& game_id,
                            std::int64_t start);

// Scans the folders again for a game whose file has gone: the same system and the same
// lower-cased stem. Its statistics follow it to the new id; the library becomes the new scan.
std::optional<Game> relocate_missing_game(const std::shared_ptr<RetroState>& state, Game missing);

} // namespace vt::retro
