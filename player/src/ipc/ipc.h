// The game's two pipes to Vantrel: Unix-domain sockets that the core listens on, named by the
// launch file's "pipe" base with "-cmd" and "-evt". The player connects as a client; a reader
// thread decodes command lines into an unbounded channel that the run loop empties without
// waiting, and events are written as whole lines on the main thread.
//
// Threads: the reader thread owns the command socket and the channel's sending side; the main
// thread owns the link (the event socket behind its lock, the receiving side). The channel is the
// only thing they share.
#pragma once

#include <base/messages.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::retro_player::ipc {

// One sender, one receiver; a send fails once the receiver is gone, a take after the sender has
// gone yields what is left and then nothing.
class CommandChannel {
  public:
    bool send(retro_common::Command command);
    std::vector<retro_common::Command> take_all();
    // Back once a command is waiting (true) or the time has passed (false); takes nothing.
    bool wait_for(std::chrono::milliseconds limit);
    void close_receiver();

  private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<retro_common::Command> queue_; // guarded by lock_
    bool receiver_gone_ = false;              // guarded by lock_
};

struct ConnectOptions {
    int attempts = 50;
    std::chrono::milliseconds pause{40};
};

class IpcLink {
  public:
    IpcLink(int event_socket, std::shared_ptr<CommandChannel> commands);
    ~IpcLink(); // closes the event socket and lets the reader end at its next command
    IpcLink(const IpcLink&) = delete;
    IpcLink& operator=(const IpcLink&) = delete;

    bool has_event_pipe() const { return event_socket_ >= 0; }
    // Every command waiting now, in arrival order; never waits.
    std::vector<retro_common::Command> take_commands() { return commands_->take_all(); }
    // A loop with nothing to run (paused, or out of focus) waits here instead of sleeping, so a
    // command is taken as soon as it comes.
    bool wait_for_command(std::chrono::milliseconds limit) { return commands_->wait_for(limit); }
    // Logs "-> <line>" and writes the line when there is an event pipe; a failed write is
    // dropped and never ends the player.
    void send_event(const retro_common::Event& event);

  private:
    std::mutex write_lock_;
    int event_socket_;
    std::shared_ptr<CommandChannel> commands_;
};

// Never fails: a pipe that can't be reached is logged once ("ipc: couldn't reach Vantrel on
// <pipe>") and left out. Only a socket whose other end runs as this user is accepted.
std::unique_ptr<IpcLink> connect(const std::optional<std::string>& pipe,
                                 const ConnectOptions& options = {});

// The reader thread's body: lines of the socket into the channel; at the end of the pipe (or a
// line that isn't UTF-8) "ipc: Vantrel went away" and a quit command.
void read_commands(int socket, std::shared_ptr<CommandChannel> channel);

// The debug listing of a command for the "<- " log line: "Pause", "SaveSlot { slot: 3 }".
std::string describe(const retro_common::Command& command);

} // namespace vt::retro_player::ipc
