// The install queue: "install", "update" and "repair" jobs run one at a time by one worker task
// through the store's tool, paused, resumed, cancelled and cleared by the commands, the finished
// entries cut to the newest 20, and a GOG install recorded where it went.
#pragma once

#include "pcgames/runner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::pcgames {

inline constexpr std::size_t kFinishedKept = 20;

using GameRef = std::pair<std::string, std::string>; // store id, game id

void handle_install(StatePtr state, std::string store, std::string id, ActionField action,
                    std::optional<std::string> path);
// Marks the entry, then stops its tool (and, for Steam, asks the daemon to pause or stop).
awaitable<void> handle_pause_or_cancel(StatePtr state, std::string store, std::string id,
                                       bool pause);
void handle_resume(StatePtr state, std::string store, std::string id);
// Cancels every unfinished job of the store and ends its tool, as Cancel does each: a sign-out
// leaves nothing running for an account that is gone.
awaitable<void> cancel_store_jobs(StatePtr state, std::string store);
void handle_clear_downloads(PcGamesState& state, std::optional<GameRef> game);
// Without a game, the unfinished entries stay; with one, only its running entry (and other
// games') stay.
bool keep_queue_entry(const std::optional<GameRef>& game, const Download& entry);
bool is_finished(const Download& entry);

// Starts the worker unless one runs.
void ensure_queue_worker(StatePtr state);
awaitable<void> run_install_queue(StatePtr state);

// An exit-0 Steam run: its answer has no "error" and no "ok" false (no answer: the exit decides).
bool steam_run_succeeded(const ToolRun& run);

// An outside name is used as a path part only when it is exactly one folder name: not empty,
// no "/" or "\", not "." or "..", not absolute.
bool single_component(std::string_view name);
// <pcgames>/gog/support/<id>; an id that is no single folder name is written in hex.
fs::path gog_support_folder(const fs::path& pcgames, const std::string& id);

// The first entry of the listing that holds the file.
std::optional<fs::path> find_folder_with_file(const std::vector<fs::path>& listing,
                                              std::string_view file);
// Where gogdl put the game: base/<folder name> when it is one and exists, else the base folder's
// entry holding goggame-<id>.info, else base/<folder name> or base/<id>; none when neither name
// can be a folder of base.
std::optional<std::string> find_gog_install_folder(const fs::path& base, const std::string& id,
                                                   const std::optional<std::string>& folder_name);
// All files under the folder with their own sizes; links are counted, not followed.
std::uint64_t folder_size(const fs::path& folder);

// (unfinished, finished), each in queue order.
std::pair<std::vector<Download>, std::vector<Download>>
split_finished(std::vector<Download> entries);
// The unfinished entries, then the newest kFinishedKept finished ones newest first.
void cut_finished(std::vector<Download>& queue);

} // namespace vt::pcgames
