/*
 * Starts an installed game, follows it to its end and stops it on request. A launch is marked as
 * playing and answered at once, while a spawned task sets up the tool, watches the game, then
 * clears the mark, adds the play time and sends the ended event. A stop works in two ways: through
 * a mark that the set-up looks at between its steps, and by ending the tool's job and the recorded
 * processes. runtime_lock guards the marks and process records, state_lock the saved play times;
 * neither is taken while the other is held.
 */
#include "pcgames/launch.h"

#include "dispatch/bridge.h"
#include "names/pcgames.h"
#include "pcgames/game_watch.h"
#include "pcgames/steam.h"
#include "pcgames/store_tool.h"
#include "pcgames/tools.h"
#include "runtime/clock.h"
#include "runtime/wall_clock.h"

#include <algorithm>

namespace vt::pcgames {
namespace {

using namespace std::chrono_literals;

constexpr auto kReportedExit = 15'000ms; // a tool that ends later than this isn't an error

// A launch a stop came for: it ends as stopped, with no game and no error.
LaunchOutcome stopped_launch() {
    ToolRun run;
    run.stopped = true;
    return run;
}

awaitable<LaunchOutcome> play(StatePtr state, std::string store, std::string id, std::string key,
                              std::optional<std::string> folder) {
    const auto* ops = store_ops(store);
    if (!ops) co_return tl::unexpected(std::string("Unknown store"));
    // A stop during the set-up shows only in the mark: it is looked at after each step, and the
    // runner looks once more right after the tool is registered.
    auto tool = co_await ensure_tool(state, store);
    // The stop is looked at before the step's own error, so a launch the user stopped ends as
    // stopped even when the step failed too.
    if (!launch_wanted(*state, key)) co_return stopped_launch();
    if (!tool) co_return tl::unexpected(std::move(tool.error()));
    // The arguments are settled before the daemon is started, so a launch that can't go ahead
    // doesn't start one for nothing.
    auto arguments = ops->launch_args(id, folder);
    if (!arguments) co_return tl::unexpected(std::move(arguments.error()));
    if (ops->daemon) {
        auto up = co_await ensure_steam_daemon(state);
        if (!launch_wanted(*state, key)) co_return stopped_launch();
        if (!up) co_return tl::unexpected(std::move(up.error()));
    }
    // The sign-in options must come first, ahead of the store's own command and its arguments.
    auto full = tool_auth_args(state->folder, store);
    full.insert(full.end(), arguments->begin(), arguments->end());
    auto env = tool_env(state->folder, store);
    // handle_stop ends the job by this same "play:" name, so both places must build it alike.
    co_return co_await run_and_watch(state, store, "play:" + key, key, *tool, std::move(full),
                                     std::move(env), state->watch_pace);
}

} // namespace

bool launch_wanted(PcGamesState& state, const std::string& key) {
    std::lock_guard guard(state.runtime_lock);
    return !state.runtime.unwantedLaunches.contains(key);
}

tl::expected<void, std::string> handle_launch(StatePtr state, std::string store, std::string id) {
    auto game = find_game(*state, store, id);
    if (!game) return tl::unexpected(std::string("That game isn't in the library"));
    if (!game->installed) return tl::unexpected(std::string("Install the game first"));
    auto key = game_key(store, id);
    {
        // One holding for the test and the mark: two launches at once start one task.
        std::lock_guard guard(state->runtime_lock);
        auto& playing = state->runtime.playing;
        // Launching a game that is already playing counts as a success and starts nothing.
        if (std::find(playing.begin(), playing.end(), key) != playing.end()) return {};
        playing.push_back(key);
        // A stop that came while the previous launch was finishing may have left its mark, which
        // would end this launch during its set-up.
        state->runtime.unwantedLaunches.erase(key);
    }
    {
        std::lock_guard guard(state->state_lock);
        state->saved.played[key].last = wall_ms();
    }
    save_state(*state);
    post_state(*state);
    auto folder = std::move(game->installPath);
    async::spawn([state, store, id, key, folder](async::CancelToken) {
        return launch_task(state, store, id, key, folder);
    });
    return {};
}

awaitable<void> launch_task(StatePtr state, std::string store, std::string id, std::string key,
                            std::optional<std::string> folder) {
    const auto started = async::now();
    // This error stays in place when play throws, so such a launch is reported as failed.
    LaunchOutcome outcome = tl::unexpected(std::string("Something went wrong."));
    try {
        outcome = co_await play(state, store, id, key, folder);
    } catch (const std::exception&) {
        // The end steps run all the same: the game mustn't stay marked as playing.
    }
    {
        // The key leaves the playing list only later, in finish_launch. Until then a new launch of
        // the same game starts no task, so this can't wipe the records of a newer run.
        std::lock_guard guard(state->runtime_lock);
        state->runtime.gamePids.erase(key);
        state->runtime.gameRoots.erase(key);
        state->runtime.daemonGames.erase(key);
        state->runtime.unwantedLaunches.erase(key);
    }
    finish_launch(*state, store, id, key, outcome, started);
}

// A tool that fails after 3 seconds is reported, one that fails after 15 seconds or more isn't. A
// launch that ended without a run is reported however long it took.
std::optional<std::string> ended_error(const LaunchOutcome& outcome, async::Duration elapsed) {
    if (!outcome) return outcome.error();
    if (outcome->success || outcome->stopped || elapsed >= kReportedExit) return std::nullopt;
    return summarize_tool_error(*outcome);
}

void finish_launch(PcGamesState& state, const std::string& store, const std::string& id,
                   const std::string& key, const LaunchOutcome& outcome, async::TimePoint started) {
    // Held at zero or above, so the play time can't shrink. Only whole minutes count: 119 seconds
    // add 1 and 59 add none.
    const auto elapsed = std::max(async::now() - started, async::Duration::zero());
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
    {
        std::lock_guard guard(state.state_lock);
        auto& played = state.saved.played[key];
        played.minutes += minutes;
        played.last = wall_ms();
    }
    {
        std::lock_guard guard(state.runtime_lock);
        std::erase(state.runtime.playing, key);
    }
    save_state(state);
    post_state(state);
    // The clock is read again for the error rule.
    const auto error = ended_error(outcome, std::max(async::now() - started, elapsed));
    Json ended = Json::object();
    ended["store"] = store;
    ended["id"] = id;
    ended["error"] = error ? Json(*error) : Json(nullptr);
    bridge::emit(names::event::pcgameEnded, std::move(ended));
}

awaitable<void> handle_stop(StatePtr state, std::string store, std::string id) {
    const auto key = game_key(store, id);
    {
        // A launch still setting up has nothing registered to end yet: it looks at the mark.
        std::lock_guard guard(state->runtime_lock);
        const auto& playing = state->runtime.playing;
        if (std::find(playing.begin(), playing.end(), key) != playing.end())
            state->runtime.unwantedLaunches.insert(key);
    }
    co_await stop_job(state, "play:" + key);
    std::vector<platform::ProcessEntry> roots;
    std::vector<std::uint32_t> own;
    std::uint64_t since = 0;
    {
        // Copied under the lock, because launch_task erases these entries on its own and the
        // processes are ended without the lock.
        std::lock_guard guard(state->runtime_lock);
        if (auto it = state->runtime.gameRoots.find(key); it != state->runtime.gameRoots.end())
            roots = it->second;
        if (auto it = state->runtime.daemonGames.find(key);
            it != state->runtime.daemonGames.end()) {
            own = it->second.children;
            since = it->second.since;
        }
    }
    if (roots.empty() && own.empty()) co_return;
    auto end_all = [roots, own, since] { end_game_processes(roots, own, since); };
    co_await async::run_blocking(std::move(end_all));
}

} // namespace vt::pcgames
