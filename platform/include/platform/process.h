// Programs the system starts and watches: an outside video player, for one. A program is
// started from its argument vector (never through a shell), in a folder of our choosing, with
// nothing to read on its standard input, in a process group of its own, and with no descriptor
// of ours open but its three standard streams; the handle asks whether it has ended and ends it,
// and can't be fooled by a process id used again.
//
// One-shot children (the retro player in its options mode, an unpacker) are a `Process`,
// started the same way, waited for and read by the caller, and ended through the same kind of
// pidfd handle.
#pragma once

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::platform {

struct StartRequest {
    std::string program;                         // a path; never looked up on PATH
    std::vector<std::string> arguments;          // after the program's own name
    std::optional<std::filesystem::path> folder; // the working folder, when given
};

class ChildProcess {
  public:
    virtual ~ChildProcess() = default;
    // True once the program has ended (it is reaped then), or when the question itself fails.
    // Never blocks.
    virtual bool ended() = 0;
    // Asks the program's process group to end (SIGTERM) and ends it for good (SIGKILL) 2 s
    // later when it is still there. Nothing when it has ended already.
    virtual void end() = 0;
    virtual int pid() const = 0;
};

class Processes {
  public:
    virtual ~Processes() = default;
    // The running program, or the system's text for why it couldn't start.
    virtual tl::expected<std::unique_ptr<ChildProcess>, std::string>
    start(const StartRequest& request) = 0;
};

// posix_spawn, a pidfd as the handle.
Processes& system_processes();

// A one-shot child that the caller waits for, reads and kills.
struct SpawnOptions {
    // The child's standard output goes into this file (created or emptied), else it is inherited.
    std::optional<std::filesystem::path> stdout_file;
    // The child's standard output goes into a pipe the parent reads (Process::read_output).
    bool stdout_pipe = false;
    // The child's standard error, and its standard input, on pipes of their own (take_error,
    // take_input).
    bool stderr_pipe = false;
    bool stdin_pipe = false;
    // The streams that are neither piped nor sent to a file read and write the null device
    // instead of being inherited.
    bool null_stdio = false;
    // A session (and so a process group) of its own, led by the child: its whole session can be
    // ended at once.
    bool new_session = false;
    // Set over the inherited environment, in order (a later pair of a name wins).
    std::vector<std::pair<std::string, std::string>> environment;
};

// How a child ended: its exit code, or none when a signal ended it.
struct ProcessEnd {
    std::optional<int> exit_code;
    int signal = 0; // the signal that ended it, 0 for an exit
};

class Process {
  public:
    // argv[0] is the program's path. The operating system's reason when it can't be started.
    static tl::expected<Process, std::string> spawn(const std::vector<std::string>& argv,
                                                    const SpawnOptions& options = {});
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    ~Process(); // closes the handles; a child still running goes on and is reaped by nobody

    std::uint32_t pid() const { return pid_; }
    // Blocks until the child ends (once; later calls give the same end). None when the wait
    // itself fails.
    std::optional<ProcessEnd> wait();
    // The end when the child ended within the time, else none.
    std::optional<ProcessEnd> wait_for(std::chrono::milliseconds limit);
    // SIGKILL through the pidfd; false when the child is already gone (or was never started).
    // Safe from another thread while one waits.
    bool kill();
    // Up to size bytes of the child's standard output (with stdout_pipe): their count, 0 at its
    // end, -1 on a failure or when the time passed first.
    long read_output(char* buffer, std::size_t size, std::chrono::milliseconds limit);
    // The parent's ends of the pipes, handed over to the caller (who closes them); -1 when the
    // stream has no pipe or was taken already.
    int take_output() { return std::exchange(output_, -1); }
    int take_error() { return std::exchange(error_, -1); }
    int take_input() { return std::exchange(input_, -1); }

  private:
    std::optional<ProcessEnd> reap(int flags);
    std::uint32_t pid_ = 0;
    int pidfd_ = -1;
    int output_ = -1;
    int error_ = -1;
    int input_ = -1;
    std::optional<ProcessEnd> end_;
};

} // namespace vt::platform
