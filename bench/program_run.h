#pragma once
// What the benches that run whole programs (ours and the reference ones) share: a child started
// with extra environment entries and its output in a file, its end awaited or forced, its CPU
// time from /proc, and a tool run to its end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vt::bench {

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Program {
    pid_t pid = -1;
};

// Starts argv[0] with this process's environment less the names extra sets, plus extra; its
// stdout and stderr go to output.
inline Program spawnProgram(const std::vector<std::string>& argv,
                            const std::vector<std::string>& extra,
                            const std::filesystem::path& output) {
    std::vector<std::string> store;
    for (char** e = environ; *e; ++e) {
        const std::string_view inherited(*e);
        const auto name = inherited.substr(0, inherited.find('=') + 1);
        if (std::none_of(extra.begin(), extra.end(),
                         [&](const std::string& x) { return x.starts_with(name); }))
            store.emplace_back(inherited);
    }
    store.insert(store.end(), extra.begin(), extra.end());
    std::vector<char*> args, env;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : store)
        env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Program child;
    // A group of its own, so that stopping it stops what it started too.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&child.pid, args[0], &actions, &attr, args.data(), env.data()) != 0)
        child.pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

inline std::optional<int> waitProgram(Program& child, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    do {
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
            child.pid = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// SIGTERM to its group, then SIGKILL after 5 s.
inline void stopProgram(Program& child) {
    if (child.pid <= 0) return;
    const pid_t group = child.pid;
    ::kill(-group, SIGTERM);
    if (!waitProgram(child, std::chrono::seconds(5))) {
        ::kill(-group, SIGKILL);
        waitProgram(child, std::chrono::seconds(5));
    }
    ::kill(-group, SIGKILL); // what it left behind
}

// A tool run to its end within 20 s: its output, or nothing when it failed.
inline std::optional<std::string> runTool(const std::vector<std::string>& argv,
                                          const std::filesystem::path& scratch) {
    Program child = spawnProgram(argv, {}, scratch);
    if (child.pid <= 0) return std::nullopt;
    const auto status = waitProgram(child, std::chrono::seconds(20));
    if (!status) stopProgram(child);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return readFile(scratch);
}

// The CPU time (user and system, all threads) a process has used so far, in ms.
inline double cpuMsOf(pid_t pid) {
    std::istringstream stat(readFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    std::getline(stat, field, ')'); // the name may hold spaces
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && stat >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The CPU time of every live process of a group (the group of a child spawnProgram started
// carries its number), in ms.
inline double groupCpuMsOf(pid_t group) {
    double total = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::istringstream stat(readFile(entry.path() / "stat"));
        std::string field;
        std::getline(stat, field, ')');
        std::string state;
        long long parent = 0, pgrp = 0;
        if (stat >> state >> parent >> pgrp && pgrp == group) total += cpuMsOf(std::stoi(name));
    }
    return total;
}

// The one-minute load average, for the report.
inline double loadAverage() {
    double one = 0;
    std::istringstream(readFile("/proc/loadavg")) >> one;
    return one;
}

} // namespace vt::bench
