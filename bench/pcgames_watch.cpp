// One pass of a launched game's watch (the game's processes below 3 roots, their sessions and
// groups, and the listing of the desktop's windows) on a machine with 2,000 extra sleeping
// processes, against one bare process snapshot, the floor every pass pays. Run it under
// xvfb-run to list a real desktop's windows; without $DISPLAY the listing costs nothing.
#include "pcgames/screen.h"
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
    std::vector<std::uint32_t> roots;
    platform::SpawnOptions options;
    options.new_session = true;
    options.null_stdio = true;
    for (int i = 0; i < 3; ++i) {
        auto game = platform::Process::spawn(
            {"/bin/sh", "-c", "sleep 600 & sleep 600 & sh -c 'sleep 600' & wait"}, options);
        if (!game) return 1;
        roots.push_back(game->pid());
        games.push_back(std::move(*game));
    }
    ::usleep(300'000); // the games' children start
    auto& desktop = platform::AppWindow::desktop();
    std::vector<double> passes, floors, listings;
    std::size_t found = 0, windows = 0, listed = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto t = Clock::now();
        const auto entries = platform::process_snapshot();
        floors.push_back(ms_since(t));
        listed = entries.size();

        t = Clock::now();
        const auto processes = pc::game_processes(platform::process_snapshot(), roots);
        windows = pc::list_game_windows(desktop, processes).size();
        passes.push_back(ms_since(t));
        found = processes.size();

        t = Clock::now();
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
    fmt::print("ratio: median {:.2f}x (target <= 1.5x); p95 {:.2f}x the floor's median, {:.2f}x "
               "its p95 (target <= 3x)\n",
               pass_median / floor_median, pass_p95 / floor_median, pass_p95 / floor_p95);
    for (auto& game : games) {
        platform::kill_process_tree({game.pid()});
        game.kill();
        game.wait();
    }
    for (const pid_t pid : idle)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : idle)
        ::waitpid(pid, nullptr, 0);
    return found == 12 ? 0 : 2;
}
