#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace vt::platform {
namespace {

int open_pidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int send_signal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// A child keeps nothing of ours but its three streams: a descriptor we opened without
// close-on-exec (a listening socket, a pipe, a library's file) would otherwise stay open in it,
// and in anything that outlives us, holding a port or keeping a pipe from ending.
void only_standard_streams(posix_spawn_file_actions_t& actions) {
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
}

// The pidfd outlives the handle while the late SIGKILL waits for its moment.
struct Pidfd {
    explicit Pidfd(int f) : fd(f) {}
    Pidfd(const Pidfd&) = delete; // a copy's end would close the descriptor under the original
    Pidfd& operator=(const Pidfd&) = delete;
    int fd = -1;
    ~Pidfd() {
        if (fd >= 0) ::close(fd);
    }
    // Readable once the process has ended (also before it is reaped).
    bool exited() const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }
};

class SpawnedProcess final : public ChildProcess {
  public:
    SpawnedProcess(pid_t pid, int fd) : pid_(pid), fd_(std::make_shared<Pidfd>(fd)) {}
    ~SpawnedProcess() override = default;

    bool ended() override {
        if (reaped_) return true;
        siginfo_t info{};
        // P_PIDFD reaps exactly this child, whatever happened to its process id.
        if (::waitid(P_PIDFD, static_cast<id_t>(fd_->fd), &info, WEXITED | WNOHANG) != 0) {
            reaped_ = true; // the question failed: count it as ended
            return true;
        }
        if (info.si_pid == 0) return false;
        reaped_ = true;
        return true;
    }

    void end() override {
        if (reaped_ || fd_->exited()) return;
        // The group goes too: a player's helpers end with it. The group's id is the leader's
        // pid, which can't be used again while the leader is a zombie we haven't reaped.
        ::kill(-pid_, SIGTERM);
        send_signal(fd_->fd, SIGTERM);
        try {
            std::thread([fd = fd_, pid = pid_] {
                pollfd p{fd->fd, POLLIN, 0};
                if (::poll(&p, 1, 2000) == 1) return;
                ::kill(-pid, SIGKILL);
                send_signal(fd->fd, SIGKILL);
            }).detach();
        } catch (const std::system_error&) {
            ::kill(-pid_, SIGKILL);
            send_signal(fd_->fd, SIGKILL);
        }
    }

    int pid() const override { return pid_; }

  private:
    pid_t pid_;
    std::shared_ptr<Pidfd> fd_;
    bool reaped_ = false;
};

class SpawnProcesses final : public Processes {
  public:
    tl::expected<std::unique_ptr<ChildProcess>, std::string>
    start(const StartRequest& request) override {
        std::vector<std::string> texts{request.program};
        texts.insert(texts.end(), request.arguments.begin(), request.arguments.end());
        std::vector<char*> argv;
        for (auto& t : texts)
            argv.push_back(t.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        only_standard_streams(actions);
        if (request.folder && !request.folder->empty())
            posix_spawn_file_actions_addchdir_np(&actions, request.folder->c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // A group of its own; the signals we ignore or block (SIGPIPE) are the program's again.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGINT);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int rc =
            ::posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return tl::unexpected(std::string(std::strerror(rc)));
        const int fd = open_pidfd(pid);
        if (fd < 0) {
            const int err = errno;
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return tl::unexpected(std::string(std::strerror(err)));
        }
        return std::make_unique<SpawnedProcess>(pid, fd);
    }
};

} // namespace

Processes& system_processes() {
    static SpawnProcesses processes;
    return processes;
}

// The one-shot children of the retro session and the options mode: waited for, read and
// killed through the handle.
namespace {

std::string reason(int error) {
    return std::strerror(error);
}

// The environment of a child: ours, with each given pair set over it in order.
std::vector<std::string>
child_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e)
        out.emplace_back(*e);
    for (const auto& [name, value] : extra) {
        const std::string prefix = name + "=";
        std::erase_if(out, [&](const std::string& entry) { return entry.starts_with(prefix); });
        out.push_back(prefix + value);
    }
    return out;
}

} // namespace

tl::expected<Process, std::string> Process::spawn(const std::vector<std::string>& argv,
                                                  const SpawnOptions& options) {
    if (argv.empty()) return tl::unexpected(reason(EINVAL));
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_texts;
    std::vector<char*> env;
    char** envp = environ;
    if (!options.environment.empty()) {
        env_texts = child_environment(options.environment);
        for (auto& t : env_texts)
            env.push_back(t.data());
        env.push_back(nullptr);
        envp = env.data();
    }

    // [stream][0] the read end, [1] the write end; -1 where a stream has no pipe.
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    auto close_all = [&pipes] {
        for (auto& p : pipes)
            for (int& fd : p)
                if (fd >= 0) ::close(std::exchange(fd, -1));
    };
    const bool wanted[3] = {options.stdin_pipe, options.stdout_pipe && !options.stdout_file,
                            options.stderr_pipe};
    for (int stream = 0; stream < 3; ++stream)
        if (wanted[stream] && ::pipe2(pipes[stream], O_CLOEXEC) != 0) {
            const int error = errno;
            close_all();
            return tl::unexpected(reason(error));
        }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (wanted[0])
        posix_spawn_file_actions_adddup2(&actions, pipes[0][0], STDIN_FILENO);
    else if (options.null_stdio)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.stdout_file)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdout_file->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else if (wanted[1])
        posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDOUT_FILENO);
    else if (options.null_stdio)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (wanted[2])
        posix_spawn_file_actions_adddup2(&actions, pipes[2][1], STDERR_FILENO);
    else if (options.null_stdio)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    only_standard_streams(actions);
    // The child starts with the signals a program expects, whatever this process set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends belong to the child alone now.
    for (int fd : {pipes[0][0], pipes[1][1], pipes[2][1]})
        if (fd >= 0) ::close(fd);
    pipes[0][0] = pipes[1][1] = pipes[2][1] = -1;
    if (failed != 0) {
        close_all();
        return tl::unexpected(reason(failed));
    }
    Process process;
    process.pid_ = std::uint32_t(pid);
    process.input_ = pipes[0][1];
    process.output_ = pipes[1][0];
    process.error_ = pipes[2][0];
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
      output_(std::exchange(other.output_, -1)), error_(std::exchange(other.error_, -1)),
      input_(std::exchange(other.input_, -1)), end_(std::move(other.end_)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        this->~Process();
        pid_ = std::exchange(other.pid_, 0);
        pidfd_ = std::exchange(other.pidfd_, -1);
        output_ = std::exchange(other.output_, -1);
        error_ = std::exchange(other.error_, -1);
        input_ = std::exchange(other.input_, -1);
        end_ = std::move(other.end_);
    }
    return *this;
}

Process::~Process() {
    if (pidfd_ >= 0) ::close(pidfd_);
    for (int fd : {output_, error_, input_})
        if (fd >= 0) ::close(fd);
    pidfd_ = output_ = error_ = input_ = -1;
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
