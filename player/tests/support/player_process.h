// The built vantrel-retro as a child of the test: started with an argument vector and extra
// environment, waited for with a time-out, ended by its pid when the test is over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>

namespace vt::player_test {

class PlayerProcess {
  public:
    PlayerProcess(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& env = {});
    ~PlayerProcess(); // SIGKILL when it still runs
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The exit code, or nothing when it didn't end in time (or ended by a signal).
    std::optional<int> wait(double seconds = 20);

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// A run to its end: whether it started and was waited for, its status as wait4 gives it, its
// standard output and its largest resident size.
struct Finished {
    bool started = false;
    bool reaped = false;
    int status = 0;
    std::string out;
    long peak_kib = 0;
    bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// arguments[0] (a path) started with the arguments in the test's environment and waited for;
// its standard output goes to out_file and is read back, its standard error stays the test's.
Finished run_to_end(const std::vector<std::string>& arguments, const std::string& out_file);

} // namespace vt::player_test
