// Playing an installed game: "pcgames.launch" marks it playing and starts its launch task, which
// runs the store's tool with the window watch beside it, adds the minutes played and posts
// "pcgameEnded"; "pcgames.stop" ends the tool and every process of the game.
#pragma once

#include "pcgames/runner.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace vt::pcgames {

// A launch's outcome: the tool's run, or why it didn't run.
using LaunchOutcome = tl::expected<ToolRun, std::string>;

// No stop came for the game's launch since it began ("pcgames.stop" marks a launch unwanted).
bool launch_wanted(PcGamesState& state, const std::string& key);

// Marks the game playing, saves, posts and starts its launch task; at once when it already plays.
tl::expected<void, std::string> handle_launch(StatePtr state, std::string store, std::string id);

// The launch: the tool made ready, its arguments by store, the run and the watch, the end steps.
awaitable<void> launch_task(StatePtr state, std::string store, std::string id, std::string key,
                            std::optional<std::string> folder);

// The end steps, with the clock in use read against started (when the task began): the minutes
// added and the time of play set, the game no longer playing, saved, "pcgames" and then
// "pcgameEnded" posted.
void finish_launch(PcGamesState& state, const std::string& store, const std::string& id,
                   const std::string& key, const LaunchOutcome& outcome, async::TimePoint started);

// "error" of "pcgameEnded": the outcome's failure; nothing for a run that succeeded, was stopped
// or ended 15 s or more after the start; else the run's error summary.
std::optional<std::string> ended_error(const LaunchOutcome& outcome, async::Duration elapsed);

// Ends the game's tool and its processes; nothing for a game that isn't running.
awaitable<void> handle_stop(StatePtr state, std::string store, std::string id);

} // namespace vt::pcgames
