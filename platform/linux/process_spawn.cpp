#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

extern char** environ;

namespace vt::platform {
namespace {

int open_pidfd(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int send_signal(int pidfd, int signal) {
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

std::string reason(int error) {
    return std::strerror(error);
}

} // namespace

tl::expected<Process, std::string> Process::spawn(const std::vector<std::string>& argv,
                                                  const SpawnOptions& options) {
    if (argv.empty()) return tl::unexpected(reason(EINVAL));
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (options.stdout_file) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdout_file->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (options.stdout_pipe) {
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return tl::unexpected(reason(errno));
        }
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    }
    // The child starts with the signals a program expects, whatever this process set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    if (failed != 0) {
        if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
        return tl::unexpected(reason(failed));
    }
    Process process;
    process.pid_ = std::uint32_t(pid);
    process.output_ = pipe_fds[0];
    // Opened before anyone could reap the child, so the pidfd names this child and no other.
    process.pidfd_ = open_pidfd(pid);
    if (process.pidfd_ < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return tl::unexpected(reason(error));
    }
    return process;
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), pidfd_(std::exchange(other.pidfd_, -1)),
      output_(std::exchange(other.output_, -1)), end_(std::move(other.end_)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        this->~Process();
        pid_ = std::exchange(other.pid_, 0);
        pidfd_ = std::exchange(other.pidfd_, -1);
        output_ = std::exchange(other.output_, -1);
        end_ = std::move(other.end_);
    }
    return *this;
}

Process::~Process() {
    if (pidfd_ >= 0) ::close(pidfd_);
    if (output_ >= 0) ::close(output_);
    pidfd_ = output_ = -1;
}

std::optional<ProcessEnd> Process::reap(int flags) {
    if (end_) return end_;
    if (pidfd_ < 0) return std::nullopt;
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PIDFD, id_t(pidfd_), &info, WEXITED | flags) == 0) break;
        if (errno != EINTR) return std::nullopt;
    }
    if (info.si_pid == 0) return std::nullopt; // WNOHANG: still running
    ProcessEnd end;
    if (info.si_code == CLD_EXITED)
        end.exit_code = info.si_status;
    else
        end.signal = info.si_status;
    end_ = end;
    return end_;
}

std::optional<ProcessEnd> Process::wait() {
    return reap(0);
}

std::optional<ProcessEnd> Process::wait_for(std::chrono::milliseconds limit) {
    if (end_) return end_;
    if (pidfd_ < 0) return std::nullopt;
    pollfd p{pidfd_, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, int(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return std::nullopt;
    return reap(WNOHANG);
}

bool Process::kill() {
    return pidfd_ >= 0 && send_signal(pidfd_, SIGKILL) == 0;
}

long Process::read_output(char* buffer, std::size_t size, std::chrono::milliseconds limit) {
    if (output_ < 0) return -1;
    pollfd p{output_, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, int(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return -1;
    for (;;) {
        const ssize_t n = ::read(output_, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return long(n);
    }
}

} // namespace vt::platform
