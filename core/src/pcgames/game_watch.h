// The watch of a launched game: its processes (the tool's tree and the session and group the
// tool leads, and for Steam the daemon's children that are this launch's), recorded so that a
// stop can end them; each sizeable window of them moved onto the program window's monitor (at
// most 5 times) and brought to the front once; and the game's end: no process of it left once
// its tool has ended.
#pragma once

#include "pcgames/runner.h"
#include "platform/app_window.h"
#include "platform/process_tree.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace vt::pcgames {

using ProcessSet = std::unordered_set<std::uint32_t>;

struct GameWindow {
    platform::WindowHandle handle = 0;
    std::uint32_t pid = 0;
    bool minimised = false;
    bool operator==(const GameWindow&) const = default;
};

// The windows of those processes that can be a game's main window: shown (or minimised), owned
// by no other window, no tool window, and at least 200 × 150; in the desktop's order.
std::vector<GameWindow> list_game_windows(platform::AppWindow& desktop, const ProcessSet& pids);

// What one watch remembers of the windows between passes.
struct WindowCare {
    std::optional<platform::WindowHandle> app; // the program's window, looked up once
    std::map<platform::WindowHandle, std::uint32_t> moved;
    std::set<platform::WindowHandle> focused;
};

// One pass over the listed windows: each moved onto the program window's monitor while it has
// been moved fewer than 5 times, and the first time it is seen restored when minimised and
// activated. Nothing without the program's window.
void care_for_windows(platform::AppWindow& desktop, WindowCare& care,
                      const std::vector<GameWindow>& windows);

// Work that may have made the daemon start a child: a launch's or a Steam tool run's start.
struct Claimant {
    std::string key;
    std::uint64_t since = 0;
    std::vector<std::uint32_t> before{}; // the daemon's children running when it began, if known
};

// The daemon's children (never the daemon) that are `me`'s: each child goes to the latest
// claimant it was born after (started at or after the claimant's start and not among those
// running when it began); children in `taken` are no one's here.
std::vector<std::uint32_t> launch_children(const std::vector<platform::ProcessEntry>& entries,
                                           std::uint32_t daemon, const std::string& me,
                                           const std::vector<Claimant>& claimants,
                                           const ProcessSet& taken);

// The roots (as they were when collected) that still stand for themselves: gone, or the same
// process. An id that now names a later process was used again, and its children are a
// stranger's; while any of the game's processes is in a root's session or group, the system
// doesn't give its id out again, so nothing of the game is lost.
std::vector<std::uint32_t> current_roots(const std::vector<platform::ProcessEntry>& entries,
                                         const std::vector<platform::ProcessEntry>& roots);

// The game's living processes in a snapshot: the roots' trees with the sessions and groups they
// lead (never a root itself), and the own processes (a Steam game's daemon children) with theirs.
ProcessSet game_processes(const std::vector<platform::ProcessEntry>& entries,
                          const std::vector<std::uint32_t>& roots,
                          const std::vector<std::uint32_t>& own = {});

// Ends what a stop ends: everything below the roots (those of current_roots) and in their
// sessions and groups, and the own processes with theirs (those of them that started at or after
// since). Blocking.
void end_game_processes(const std::vector<platform::ProcessEntry>& roots,
                        const std::vector<std::uint32_t>& own, std::uint64_t since);

// The watch of one launch, until the game has ended. since: the process clock before the tool
// started.
awaitable<void> watch_game_windows(StatePtr state, std::string store, std::string key,
                                   std::string job_key, std::uint64_t since, WatchPace pace = {});

// Runs the tool under the job key (its lines unread) with the watch beside it; the tool's run
// once both have ended.
awaitable<ToolRun> run_and_watch(StatePtr state, std::string store, std::string job_key,
                                 std::string key, fs::path tool, std::vector<std::string> arguments,
                                 EnvList env, WatchPace pace = {});

} // namespace vt::pcgames
