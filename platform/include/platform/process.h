// Programs the system starts and watches: an outside video player, for one. A program is
// started from its argument vector (never through a shell), in a folder of our choosing, with
// nothing to read on its standard input, in a process group of its own; the handle asks whether
// it has ended and ends it, and can't be fooled by a process id used again.
#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

} // namespace vt::platform
