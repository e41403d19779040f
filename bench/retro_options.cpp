// `vantrel-retro options` on Debian's gambatte, nestopia and mgba, wall time from spawn to exit,
// against a floor measured in the same run: a bare program that opens the same core, stores the
// option definitions, runs retro_init and retro_deinit and exits. The two are spawned in turn,
// 10 times each; target: the median at most 1.3 times the floor's for each core.
#include "tree_path.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 10;

// Milliseconds from spawn to exit; negative when the program failed.
double spawn_ms(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

} // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("vt-bench-retro-options-" + std::to_string(getpid()));
    fs::create_directories(dir);
    bool all_met = true;
    for (const char* name : {"gambatte", "nestopia", "mgba"}) {
        const std::string core = std::string(VT_LIBRETRO_CORES) + "/" + name + "_libretro.so";
        const std::string config = (dir / (std::string(name) + ".json")).string();
        std::ofstream(config) << R"({"rom":"","core":")" << core
                              << R"(","title":"","infoDir":"","systemDir":")" << dir.string()
                              << R"(","saveDir":")" << dir.string() << R"(","stateDir":")"
                              << dir.string() << R"(","logDir":")" << (dir / "log").string()
                              << R"(","screenshot":"","vantrelPid":0,"configDir":")"
                              << (dir / "cfg").string() << R"("})";
        std::vector<double> player, floor;
        for (int i = 0; i < kRuns; ++i) {
            floor.push_back(spawn_ms({VT_FLOOR_PROGRAM, core}));
            player.push_back(spawn_ms({vt::test::tree_path(VT_STAGE_DIR) + "/vantrel-retro",
                                       "options", "--config", config}));
        }
        if (*std::min_element(player.begin(), player.end()) < 0 ||
            *std::min_element(floor.begin(), floor.end()) < 0) {
            std::printf("%-9s a run failed\n", name);
            all_met = false;
            continue;
        }
        const double ratio = median(player) / median(floor);
        const bool met = ratio <= 1.3;
        all_met = all_met && met;
        std::printf("%-9s options %.2f ms, floor %.2f ms, ratio %.3f (target 1.3) %s, load %s\n",
                    name, median(player), median(floor), ratio, met ? "met" : "MISSED",
                    load().c_str());
    }
    fs::remove_all(dir);
    return all_met ? 0 : 1;
}
