#include "pcgames/game_watch.h"

#include "pcgames/launch.h"
#include "pcgames/steam.h"
#include "pcgames/store_tool.h"
#include "platform/window_move.h"

#include <algorithm>
#include <atomic>

namespace vt::pcgames {
namespace {

constexpr int kMinWidth = 200;
constexpr int kMinHeight = 150;
constexpr std::uint32_t kMostMoves = 5;

// The store's tool has a daemon that starts its games.
bool starts_by_daemon(std::string_view store) {
    const auto* ops = store_ops(store);
    return ops && ops->daemon;
}

std::shared_ptr<ToolProcess> registered(PcGamesState& state, const std::string& job_key) {
    std::lock_guard guard(state.tools.running_lock);
    auto it = state.tools.running.find(job_key);
    return it == state.tools.running.end() ? nullptr : it->second;
}

// The Steam work that may have asked the daemon for a child: the launches in progress (each by
// its job key) and the registered runs of a Steam game's install, update or repair.
std::vector<Claimant> daemon_claimants(PcGamesState& state,
                                       const std::vector<platform::ProcessEntry>& entries,
                                       const std::string& key, ProcessSet& taken) {
    std::vector<Claimant> claimants;
    {
        std::lock_guard guard(state.runtime_lock);
        for (const auto& [game, share] : state.runtime.daemonGames) {
            claimants.push_back({"play:" + game, share.since, share.before});
            if (game != key) taken.insert(share.children.begin(), share.children.end());
        }
    }
    std::vector<std::pair<std::string, std::uint32_t>> runs;
    {
        std::lock_guard guard(state.tools.running_lock);
        for (const auto& [job, handle] : state.tools.running)
            if (starts_by_daemon(std::string_view(job).substr(0, job.find(':'))))
                runs.emplace_back(job, handle->pid);
    }
    for (const auto& [job, pid] : runs) {
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [pid = pid](const auto& e) { return e.pid == pid; });
        if (it != entries.end()) claimants.push_back({job, it->start});
    }
    return claimants;
}

// Adds the daemon's new children that are this launch's to its share; the whole share.
std::vector<std::uint32_t> claim_daemon_children(PcGamesState& state,
                                                 const std::vector<platform::ProcessEntry>& entries,
                                                 std::uint32_t daemon, const std::string& key) {
    ProcessSet taken;
    const auto claimants = daemon_claimants(state, entries, key, taken);
    const auto found = launch_children(entries, daemon, "play:" + key, claimants, taken);
    std::lock_guard guard(state.runtime_lock);
    auto it = state.runtime.daemonGames.find(key);
    if (it == state.runtime.daemonGames.end()) return {};
    auto& children = it->second.children;
    for (const auto pid : found)
        if (std::find(children.begin(), children.end(), pid) == children.end())
            children.push_back(pid);
    return children;
}

struct PassContext {
    StatePtr state;
    platform::AppWindow* desktop;
    std::shared_ptr<WindowCare> care;
    std::vector<platform::ProcessEntry> roots; // as they were when collected
    std::optional<std::uint32_t> daemon;
    std::string key;
};

// One pass on the blocking pool: how many processes the game has now, its windows cared for.
std::size_t game_pass(const PassContext& c) {
    const auto entries = platform::process_snapshot();
    const auto roots = current_roots(entries, c.roots);
    std::vector<std::uint32_t> own;
    if (c.daemon) own = claim_daemon_children(*c.state, entries, *c.daemon, c.key);
    const auto processes = game_processes(entries, roots, own);
    // Without the program's window there is nothing to do with the game's.
    if (!processes.empty() && c.care->app)
        care_for_windows(*c.desktop, *c.care, list_game_windows(*c.desktop, processes));
    return processes.size();
}

// The tool's run, and a mark once it has ended (also by an exception).
awaitable<ToolRun> run_marked(StatePtr state, fs::path tool, std::vector<std::string> arguments,
                              EnvList env, std::string job_key, std::string key,
                              std::shared_ptr<std::atomic<bool>> ended) {
    struct Mark {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Mark() { flag->store(true); }
    } mark{ended};
    // A stop that came before the tool was registered found nothing to end.
    StillWanted wanted = [state, key]() -> awaitable<bool> {
        co_return launch_wanted(*state, key);
    };
    co_return co_await run_tool_piped(state, std::move(tool), std::move(arguments), std::move(env),
                                      std::move(job_key), false, {}, {}, {}, std::move(wanted));
}

} // namespace

std::vector<GameWindow> list_game_windows(platform::AppWindow& desktop, const ProcessSet& pids) {
    std::vector<GameWindow> windows;
    for (const auto& w : desktop.top_windows()) {
        if (!pids.count(w.pid) || !w.visible || w.owned || w.tool) continue;
        if (w.frame[2] - w.frame[0] < kMinWidth || w.frame[3] - w.frame[1] < kMinHeight) continue;
        windows.push_back({w.handle, w.pid, w.minimised});
    }
    return windows;
}

void care_for_windows(platform::AppWindow& desktop, WindowCare& care,
                      const std::vector<GameWindow>& windows) {
    if (!care.app) return;
    for (const auto& w : windows) {
        // A move that finds the window already there, or minimised, doesn't count.
        auto& moves = care.moved[w.handle];
        if (moves < kMostMoves &&
            platform::move_window_to_app_monitor(w.handle, *care.app, desktop))
            ++moves;
        if (!care.focused.insert(w.handle).second) continue;
        if (w.minimised) desktop.restore(w.handle);
        desktop.activate(w.handle);
    }
}

std::vector<std::uint32_t> launch_children(const std::vector<platform::ProcessEntry>& entries,
                                           std::uint32_t daemon, const std::string& me,
                                           const std::vector<Claimant>& claimants,
                                           const ProcessSet& taken) {
    std::vector<std::uint32_t> children;
    const auto mine = std::find_if(claimants.begin(), claimants.end(),
                                   [&](const Claimant& c) { return c.key == me; });
    if (mine == claimants.end()) return children;
    const auto born_after = [](const Claimant& c, const platform::ProcessEntry& e) {
        return e.start >= c.since &&
               std::find(c.before.begin(), c.before.end(), e.pid) == c.before.end();
    };
    for (const auto& e : entries) {
        if (e.ppid != daemon || e.pid == daemon || e.pid == 0 || e.zombie || taken.count(e.pid) ||
            !born_after(*mine, e))
            continue;
        // Work begun after this launch that the child was born after is the likelier parent.
        const bool later = std::any_of(claimants.begin(), claimants.end(), [&](const Claimant& c) {
            return c.key != me && c.since > mine->since && born_after(c, e);
        });
        if (!later) children.push_back(e.pid);
    }
    return children;
}

std::vector<std::uint32_t> current_roots(const std::vector<platform::ProcessEntry>& entries,
                                         const std::vector<platform::ProcessEntry>& roots) {
    std::vector<std::uint32_t> kept;
    for (const auto& root : roots) {
        const auto now = std::find_if(entries.begin(), entries.end(),
                                      [&](const auto& e) { return e.pid == root.pid; });
        if (now == entries.end() || now->start == root.start) kept.push_back(root.pid);
    }
    return kept;
}

ProcessSet game_processes(const std::vector<platform::ProcessEntry>& entries,
                          const std::vector<std::uint32_t>& roots,
                          const std::vector<std::uint32_t>& own) {
    std::vector<std::uint32_t> seeds = roots;
    ProcessSet zombies, living_own;
    for (const auto& e : entries) {
        if (e.zombie) {
            zombies.insert(e.pid);
            continue;
        }
        if (std::find(own.begin(), own.end(), e.pid) != own.end()) living_own.insert(e.pid);
    }
    seeds.insert(seeds.end(), living_own.begin(), living_own.end());
    ProcessSet processes = platform::tree_of(entries, seeds, true);
    // A zombie has ended: it only waits for its parent.
    for (auto it = processes.begin(); it != processes.end();)
        it = zombies.count(*it) ? processes.erase(it) : std::next(it);
    processes.insert(living_own.begin(), living_own.end());
    return processes;
}

void end_game_processes(const std::vector<platform::ProcessEntry>& roots,
                        const std::vector<std::uint32_t>& own, std::uint64_t since) {
    const auto entries = platform::process_snapshot();
    std::vector<std::uint32_t> seeds = current_roots(entries, roots), own_now;
    // An id of the share that now names a process older than the launch was used again.
    for (const auto& e : entries)
        if (e.start >= since && std::find(own.begin(), own.end(), e.pid) != own.end())
            own_now.push_back(e.pid);
    seeds.insert(seeds.end(), own_now.begin(), own_now.end());
    platform::kill_process_tree(seeds);
    platform::kill_processes(own_now);
}

awaitable<void> watch_game_windows(StatePtr state, std::string store, std::string key,
                                   std::string job_key, std::uint64_t since, WatchPace pace) {
    // The root: the tool's process, while it runs and hasn't been taken by a stop.
    std::vector<std::uint32_t> roots;
    for (int attempt = 0; attempt < pace.attempts; ++attempt) {
        auto handle = registered(*state, job_key);
        if (!handle) break;
        std::optional<std::uint32_t> pid;
        {
            auto guard = co_await handle->lock.lock();
            if (handle->child && !handle->child->wait_for(std::chrono::milliseconds(0)))
                pid = handle->pid;
        }
        if (pid) {
            roots.push_back(*pid);
            break;
        }
        if (!registered(*state, job_key)) break;
        co_await async::sleep_for(pace.attempt);
    }
    // Steam's daemon starts the game: it is never a root, only the parent of this launch's share.
    std::optional<std::uint32_t> daemon;
    if (starts_by_daemon(store)) {
        auto read_pid = [state] { return steam_daemon_pid(*state); };
        daemon = co_await async::run_blocking(std::move(read_pid));
    }
    auto read_roots = [roots] {
        std::vector<platform::ProcessEntry> entries;
        for (const auto pid : roots)
            entries.push_back(platform::process_entry(pid).value_or(platform::ProcessEntry{pid}));
        return entries;
    };
    auto root_entries = co_await async::run_blocking(std::move(read_roots));
    {
        std::lock_guard guard(state->runtime_lock);
        state->runtime.gamePids[key] = roots;
        state->runtime.gameRoots[key] = root_entries;
        if (daemon) state->runtime.daemonGames.try_emplace(key, DaemonShare{since, {}, {}});
    }

    PassContext context{state,
                        state->desktop ? state->desktop : &platform::AppWindow::desktop(),
                        std::make_shared<WindowCare>(),
                        std::move(root_entries),
                        daemon,
                        key};
    auto find_app = [desktop = context.desktop] { return platform::find_app_window(*desktop); };
    context.care->app = co_await async::run_blocking(std::move(find_app));
    bool seen = false;
    std::uint32_t empty_passes = 0;
    while (true) {
        std::size_t found = 0;
        auto pass = [context] { return game_pass(context); };
        try {
            found = co_await async::run_blocking(std::move(pass));
        } catch (const std::exception&) {
            found = 0; // counts as a pass without processes
        }
        if (found > 0) {
            seen = true;
            empty_passes = 0;
        } else if (!registered(*state, job_key)) {
            ++empty_passes;
            if (empty_passes > 3 || !seen) break;
        }
        co_await async::sleep_for(seen ? pace.seen : pace.unseen);
    }
}

awaitable<ToolRun> run_and_watch(StatePtr state, std::string store, std::string job_key,
                                 std::string key, fs::path tool, std::vector<std::string> arguments,
                                 EnvList env, WatchPace pace) {
    const auto since = platform::process_clock_now();
    // A Steam launch claims the daemon's children from before its tool starts, so that an
    // earlier launch's watch doesn't take this one's game.
    if (starts_by_daemon(store)) {
        auto read_before = [state] {
            std::vector<std::uint32_t> pids;
            if (const auto daemon = steam_daemon_pid(*state))
                for (const auto& e : platform::process_snapshot())
                    if (e.ppid == *daemon) pids.push_back(e.pid);
            return pids;
        };
        auto before = co_await async::run_blocking(std::move(read_before));
        std::lock_guard guard(state->runtime_lock);
        state->runtime.daemonGames[key] = DaemonShare{since, {}, std::move(before)};
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto run = async::spawn([state, tool, arguments, env, job_key, key, ended](async::CancelToken) {
        return run_marked(state, tool, arguments, env, job_key, key, ended);
    });
    // The tool is started and registered before the watch looks for it.
    while (!ended->load() && !registered(*state, job_key))
        co_await async::sleep_for(std::chrono::milliseconds(5));
    co_await watch_game_windows(state, std::move(store), std::move(key), job_key, since, pace);
    auto result = co_await run.join();
    co_return result ? std::move(*result) : ToolRun{};
}

} // namespace vt::pcgames
