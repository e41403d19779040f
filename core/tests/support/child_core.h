// A whole core in a child process, for tests that need two cores at once (a core starts once
// per process): this test program again, running only the test that calls serve_child_core(),
// on a data folder of its own. The parent sends commands over one pipe and reads every message
// the child's core posts (replies and events) from another.
#pragma once

#include "runtime/json.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace vt::test {

class ChildCore {
  public:
    // Starts `program_test` (the gtest name of the test that serves) with the data folder and
    // the extra environment; every VANTREL_ENDPOINT_<NAME> the parent set goes along.
    ChildCore(const std::string& program_test, const std::filesystem::path& data,
              const std::map<std::string, std::string>& environment = {});
    ~ChildCore(); // closes the command pipe, which ends the child once its saves are written
    ChildCore(const ChildCore&) = delete;
    ChildCore& operator=(const ChildCore&) = delete;

    // Sends name(args) and waits for its reply: the whole reply message, or null after limit.
    Json call(const std::string& name, const Json& args = Json::object(),
              std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The newest value of event `name` posted so far that satisfies wanted, waiting up to limit.
    std::optional<Json> event(const std::string& name,
                              const std::function<bool(const Json&)>& wanted,
                              std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Every message so far, as posted.
    std::vector<std::string> messages() const;
    // Ends the child after its pending saves; its exit status.
    int finish();
    // Ends the child at once with SIGKILL, as a crash would (nothing of it runs after).
    void kill();

  private:
    void read_messages();

    pid_t pid_ = -1;
    int commands_ = -1; // the write end of the child's command pipe
    int posted_ = -1;   // the read end of the child's message pipe
    std::int64_t next_id_ = 0;
    mutable std::mutex m_;
    std::condition_variable arrived_;
    std::vector<std::string> messages_; // guarded by m_
    std::thread reader_;
};

// True in a process that a ChildCore started.
bool in_child_core();
// Starts the core on the child's data folder and serves the parent's commands; ends the process
// once the parent closed the command pipe and every save is written.
[[noreturn]] void serve_child_core();

} // namespace vt::test
