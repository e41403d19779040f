// The core's side of a game's two pipes, for the player's tests: listens on "<base>-cmd" and
// "<base>-evt", accepts the player, writes command bytes and reads event lines as they arrive.
// Single-threaded: every wait polls with its own time-out.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::player_test {

class PipeServer {
  public:
    // Listens on the pipes asked for; a missing one is never created.
    explicit PipeServer(std::string base, bool command = true, bool event = true);
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    const std::string& base() const { return base_; }
    // Accepts the player on every listening pipe; false when it didn't come in time.
    bool accept(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Raw bytes into the command pipe (a line needs its own "\n").
    bool send(std::string_view bytes);
    void close_commands();
    void close_events();
    // The next event line without its line feed, or nothing after the time-out or the end.
    std::optional<std::string>
    next_event(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Event lines until one whose "t" is `tag` (that one included), or nothing.
    std::optional<std::string>
    wait_for(std::string_view tag, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Every event line received so far, in order.
    const std::vector<std::string>& events() const { return events_; }

  private:
    std::string base_;
    int command_listener_ = -1, event_listener_ = -1;
    int command_ = -1, event_ = -1;
    std::string buffer_;
    std::vector<std::string> events_;
};

} // namespace vt::player_test
