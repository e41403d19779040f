// One game session with the retro player: its two pipes, the reader thread "retro-player" that
// applies the player's events, the writing of commands (alone, or answered by an event), the
// watch on the player's exit that books the play time, and the one clean-up of a session.
//
// Locks: each PlayerSession has a pipe lock (the command stream; held for a whole line), a
// waiter lock (the waiters) and an error lock (the last player error, the end flags); none is held
// with another
// or with the state lock.
#pragma once

#include "platform/pipe.h"
#include "platform/process.h"
#include "runtime/async.h"

#include <base/messages.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tl/expected.hpp>
#include <vector>

namespace vt::retro {

struct RetroState;

using retro_common::Command;
using retro_common::Event;

class PlayerSession {
  public:
    std::string base; // the pipes' base path; the launch file's "pipe"

    // Writes one command line; false before the player connected, after it left, or when the
    // write fails.
    bool send(const Command& command);
    // Sends command and waits up to limit for the first event that passes test; none when the
    // send failed (at once) or the time ran out.
    std::optional<Event> request(const Command& command, std::function<bool(const Event&)> test,
                                 std::chrono::milliseconds limit);
    // The same awaited on the runtime: no thread waits. The answer resumes the request inline
    // on the reader thread, which then runs the caller's coroutine until it next waits (the
    // time limit resumes it on the runtime).
    static awaitable<std::optional<Event>> request_async(std::shared_ptr<PlayerSession> self,
                                                         Command command,
                                                         std::function<bool(const Event&)> test,
                                                         std::chrono::milliseconds limit);
    std::optional<std::string> last_error() const;
    bool ended() const;
    bool connected() const;
    // Waits up to limit for the reader to reach the end of the event stream (the events a
    // player wrote just before it died are then applied); false when it didn't.
    bool wait_reader(std::chrono::milliseconds limit) const;

    // For the reader: hands an event to the first waiting requests whose test it passes, keeps
    // the player's last error, notes its "ended".
    void offer(const Event& event);
    void set_error(std::string message);
    void mark_ended();

  private:
    friend tl::expected<std::shared_ptr<PlayerSession>, std::string>
    create_pipes(const std::filesystem::path& base);
    friend void start_player_thread(std::shared_ptr<PlayerSession> session,
                                    std::weak_ptr<RetroState> state);
    friend void end_session(PlayerSession& session, RetroState& state);
    friend void read_player_events(std::shared_ptr<PlayerSession> session,
                                   std::weak_ptr<RetroState> state);
    bool send_line(std::string_view line);
    struct Waiter {
        std::function<bool(const Event&)> test;
        std::shared_ptr<struct Reply> reply;
    };

    platform::PipeListener command_listener_; // both: until the reader accepted
    platform::PipeListener event_listener_;

    mutable std::mutex pipe_lock_;
    platform::PipeStream commands_; // under pipe_lock_
    bool connected_ = false;        // under pipe_lock_
    bool accepting_done_ = false;   // under pipe_lock_: both accepts are over

    mutable std::mutex waiter_lock_;
    std::vector<Waiter> waiters_; // under waiter_lock_

    mutable std::mutex error_lock_;
    mutable std::condition_variable reader_end_;
    std::optional<std::string> last_error_; // under error_lock_
    bool ended_ = false;                    // under error_lock_
    bool reader_done_ = false;              // under error_lock_
};

// "<private run-time folder>/vantrel-retro-<pid>-<ms>": the folder must be the private one.
std::filesystem::path pipe_base(const std::filesystem::path& folder, std::uint32_t pid,
                                std::int64_t now_ms);

// Binds the two sockets base+"-cmd" and base+"-evt"; "Couldn't make the game's pipe (<errno>)".
tl::expected<std::shared_ptr<PlayerSession>, std::string>
create_pipes(const std::filesystem::path& base);

// Starts "retro-player": accepts the player's two connections (our user only), then reads its
// events a line at a time and applies each while the state lives. Never keeps the state alive.
void start_player_thread(std::shared_ptr<PlayerSession> session, std::weak_ptr<RetroState> state);

// Applies one event to the state: the game flags, the priority, the pause menu, toasts, errors.
// The reader logs each event after it has applied it and handed it to the waiting requests.
void handle_player_event(RetroState& state, PlayerSession& session, const Event& event);

// The one clean-up: both game flags cleared, normal priority, a reader still waiting released,
// the sockets' names removed, the command stream closed.
void end_session(PlayerSession& session, RetroState& state);

// The exit watch: waits for the player, ends the session, clears the running game (only when it
// still is this session's), books the play time (started: the monotonic clock's ms at the
// launch; start_ms: the wall clock's), logs, raises the program's window and posts "retroEnded"
// and "retro".
void watch_player_exit(std::shared_ptr<platform::Process> player,
                       std::shared_ptr<PlayerSession> session, std::shared_ptr<RetroState> state,
                       std::string game_id, std::string title, std::int64_t started,
                       std::int64_t start_ms);

} // namespace vt::retro
