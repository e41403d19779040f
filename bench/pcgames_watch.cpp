// One pass of a launched game's watch (the game's processes below 3 roots, their sessions and
// groups, and the listing of the desktop's windows) on a machine with 2,000 extra sleeping
// processes, against one bare process snapshot, the floor every pass pays. The pass is the watch's
// own: the roots found again in the snapshot (a recycled id is no root), then the tree and the
// windows. Which of the two goes first alternates each round, so neither always walks "/proc"
// right after the other has warmed it. Run it under
// xvfb-run to list a real desktop's windows; without $DISPLAY the listing costs nothing.
#include "pcgames/game_watch.h"
#include "platform/app_window.h"
#include "platform/process.h"
#include "platform/process_tree.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pc = vt::pcgames;
namespace platform = vt::platform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSleepers = 2'000;
constexpr int kRounds = 50;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double at(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

// Children that only sleep, forked before any thread exists; they end with the benchmark.
std::vector<pid_t> sleepers() {
    std::vector<pid_t> pids;
    for (int i = 0; i < kSleepers; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::pause();
            ::_exit(0);
        }
        if (pid > 0) pids.push_back(pid);
    }
    return pids;
}

} // namespace

int main() {
    auto idle = sleepers();
    // Three games: each a launcher in a session of its own with two children below it.
    std::vector<platform::Process> games;
    std::vector<platform::ProcessEntry> roots;
    platform::SpawnOptions options;
    options.new_session = true;
    options.null_stdio = true;
    for (int i = 0; i < 3; ++i) {
        auto game = platform::Process::spawn(
            {"/bin/sh", "-c", "sleep 600 & sleep 600 & sh -c 'sleep 600' & wait"}, options);
        if (!game) return 1;
        const auto entry = platform::process_entry(game->pid());
        if (!entry) return 1;
        roots.push_back(*entry);
        games.push_back(std::move(*game));
    }
    ::usleep(300'000); // the games' children start
    auto& desktop = platform::AppWindow::desktop();
    std::vector<double> passes, floors, listings;
    std::size_t found = 0, windows = 0, listed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto floor = [&] {
            const auto t = Clock::now();
            const auto entries = platform::process_snapshot();
            floors.push_back(ms_since(t));
            listed = entries.size();
        };
        const auto pass = [&] {
            const auto t = Clock::now();
            const auto entries = platform::process_snapshot();
            const auto processes = pc::game_processes(entries, pc::current_roots(entries, roots));
            windows = pc::list_game_windows(desktop, processes).size();
            passes.push_back(ms_since(t));
            found = processes.size();
        };
        if (round % 2 == 0) {
            floor();
            pass();
        } else {
            pass();
            floor();
        }

        const auto t = Clock::now();
        desktop.top_windows();
        listings.push_back(ms_since(t));
    }
    const double floor_median = at(floors, 0.5), floor_p95 = at(floors, 0.95);
    const double pass_median = at(passes, 0.5), pass_p95 = at(passes, 0.95);
    fmt::print("processes listed: {}, the games' processes: {}, their windows: {}, display: {}\n",
               listed, found, windows, std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "none");
    fmt::print("floor (process_snapshot): median {:.3f} ms, p95 {:.3f} ms\n", floor_median,
               floor_p95);
    fmt::print("watch pass:               median {:.3f} ms, p95 {:.3f} ms\n", pass_median,
               pass_p95);
    fmt::print("the listing alone:        median {:.3f} ms\n", at(listings, 0.5));
    const bool met = pass_median / floor_median <= 1.5 && pass_p95 / floor_median <= 3;
    fmt::print("ratio: median {:.2f}x (target <= 1.5x); p95 {:.2f}x the floor's median, {:.2f}x "
               "its p95 (target <= 3x) {}\n",
               pass_median / floor_median, pass_p95 / floor_median, pass_p95 / floor_p95,
               met ? "met" : "MISSED");
    for (auto& game : games) {
        platform::kill_process_tree({game.pid()});
        game.kill();
        game.wait();
    }
    for (const pid_t pid : idle)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : idle)
        ::waitpid(pid, nullptr, 0);
    if (found != 12) return 1;
    return met ? 0 : 2;
}
