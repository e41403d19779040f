/*
 * Starts child programs with posix_spawn and collects how they ended. PlayerProcess leaves its
 * child running, so a test can poll it with wait, and the destructor kills and reaps what is left.
 * run_to_end instead blocks until its child ends, then gathers status, peak memory and output.
 * Neither searches PATH.
 */
#include "player_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

extern char** environ;

namespace vt::player_test {

PlayerProcess::PlayerProcess(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& env) {
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars = env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // The name keeps its "=", so an override "HOME=/tmp" replaces "HOME=/root" but not
        // "HOMEPAGE=x".
        const auto name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& v : env)
            replaced = replaced || std::string_view(v).starts_with(name);
        if (!replaced) vars.emplace_back(entry);
    }
    // Pointers are taken only once vars is complete, since a growing vector moves its strings.
    std::vector<char*> envp;
    for (auto& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
}

PlayerProcess::~PlayerProcess() {
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> PlayerProcess::wait(double seconds) {
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!reaped_) {
        // WNOHANG gives 0 while the child runs. The status is kept, so a later wait answers
        // without another waitpid.
        const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            break;
        }
        // Checked after the poll, so even a time-out of 0 notices a child that has already ended.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status_)) return std::nullopt;
    return WEXITSTATUS(status_);
}

Finished run_to_end(const std::vector<std::string>& arguments, const std::string& out_file) {
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    Finished result;
    result.started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!result.started) return result;
    rusage usage{};
    // Blocks without a time-out; wait4 also fills in this child's own resource usage.
    result.reaped = wait4(pid, &result.status, 0, &usage) == pid;
    result.peak_kib = usage.ru_maxrss;
    std::ifstream in(out_file, std::ios::binary);
    result.out = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return result;
}

} // namespace vt::player_test
