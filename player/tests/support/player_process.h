// The built vantrel-retro as a child of the test: started with an argument vector and extra
// environment, waited for with a time-out, ended by its pid when the test is over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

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

} // namespace vt::player_test
