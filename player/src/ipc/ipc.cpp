/*
 * Connects to the two sockets, turns incoming lines into queued commands and writes events out as
 * lines. A detached reader thread runs read_commands, which cuts the byte stream into lines and
 * passes each through take_line into the CommandChannel. The run loop empties that channel through
 * the IpcLink, whose destruction closes the receiving side, so the reader's next send fails and it
 * ends. The channel is shared by pointer, so it outlives whichever side goes first.
 */
#include "ipc/ipc.h"

#include "log/log.h"

#include <base/text.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <type_traits>

namespace vt::retro_player::ipc {

namespace {

using retro_common::Command;

// A connected stream socket at `path` whose listener runs as this user; -1 otherwise.
int connect_once(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero, which the zeroed address already
    // supplies: with Linux's 108-byte field, 107 bytes fit and 108 are refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.data(), path.size());
    // Close-on-exec keeps the socket from leaking into programs this process may start.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Another account's socket at that path could feed us commands or read our events.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives a listener that isn't up yet time to appear: 50 attempts with a 40 ms pause wait about two
// seconds by default. Any failure of connect_once counts as one attempt, a listener of another
// user included.
int connect_with_retries(const std::string& path, const ConnectOptions& options) {
    for (int attempt = 0; attempt < options.attempts; ++attempt) {
        if (const int fd = connect_once(path); fd >= 0) return fd;
        std::this_thread::sleep_for(options.pause);
    }
    return -1;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; a plain send would raise
        // SIGPIPE, which by default ends the process. The call may accept only part of the bytes,
        // hence the loop.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

enum class Taken { Next, Stop, ReceiverGone };
// Decides how the reader goes on after one line. A line that doesn't parse is logged and skipped,
// so one bad command doesn't cost the ones after it, while invalid UTF-8 stops the reading. The
// check comes before parsing, so only valid text reaches the parser and the log.
Taken take_line(std::string line, CommandChannel& channel) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!retro_common::text::valid_utf8(line)) return Taken::Stop;
    auto command = retro_common::parse_command(line);
    if (!command) {
        log::write_line("ipc: bad command " + line + ": " + command.error());
        return Taken::Next;
    }
    return channel.send(std::move(*command)) ? Taken::Next : Taken::ReceiverGone;
}

// Puts a backslash before quotes and backslashes, so a"b comes out as "a\"b" and the end of the
// value stays clear in the listing.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

bool CommandChannel::send(Command command) {
    {
        std::lock_guard guard(lock_);
        // Tested under the same lock as the push, so nothing can be queued after close_receiver
        // has emptied the queue.
        if (receiver_gone_) return false;
        queue_.push_back(std::move(command));
    }
    // Notified after the lock is released, so the woken thread needn't wait for it.
    arrived_.notify_one();
    return true;
}

bool CommandChannel::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock hold(lock_);
    // The predicate is tested before waiting too, so a command that came earlier returns at once,
    // and a spurious wake-up goes back to waiting.
    return arrived_.wait_for(hold, limit, [this] { return !queue_.empty(); });
}

std::vector<Command> CommandChannel::take_all() {
    std::lock_guard guard(lock_);
    std::vector<Command> out(std::make_move_iterator(queue_.begin()),
                             std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
}

void CommandChannel::close_receiver() {
    std::lock_guard guard(lock_);
    receiver_gone_ = true;
    queue_.clear();
}

IpcLink::IpcLink(int event_socket, std::shared_ptr<CommandChannel> commands)
    : event_socket_(event_socket), commands_(std::move(commands)) {}

IpcLink::~IpcLink() {
    // The reader may be blocked in a read and isn't woken here; it finds the receiver gone at its
    // next send.
    commands_->close_receiver();
    if (event_socket_ >= 0) ::close(event_socket_);
}

void IpcLink::send_event(const retro_common::Event& event) {
    const std::string line = retro_common::write_event(event);
    log::write_line("-> " + std::string(retro_common::text::trim(line)));
    if (event_socket_ < 0) return;
    // Held for the whole line, because write_all may need several sends and another event must not
    // land between them.
    std::lock_guard guard(write_lock_);
    (void)write_all(event_socket_, line); // a core that went away only loses the event
}

std::unique_ptr<IpcLink> connect(const std::optional<std::string>& pipe,
                                 const ConnectOptions& options) {
    auto channel = std::make_shared<CommandChannel>();
    // Without a pipe the link still works: no command ever arrives, and events are only logged.
    if (!pipe) return std::make_unique<IpcLink>(-1, channel);
    const auto names = retro_common::pipe_names(*pipe);
    const int command_socket = connect_with_retries(names.command, options);
    const int event_socket = connect_with_retries(names.event, options);
    if (command_socket < 0 || event_socket < 0)
        log::write_line("ipc: couldn't reach Vantrel on " + *pipe);
    // The reader starts even when the event socket failed, so commands still work then. It is
    // detached since it can sit in a read for as long as the other end is silent, and it owns the
    // socket from here on.
    if (command_socket >= 0) std::thread(read_commands, command_socket, channel).detach();
    return std::make_unique<IpcLink>(event_socket, channel);
}

void read_commands(int socket, std::shared_ptr<CommandChannel> channel) {
    char buffer[8192];
    // Holds the unfinished tail between reads: "ab" followed by "c\nd" yields the line "abc" and
    // leaves "d".
    std::string pending;
    bool not_text = false; // a line that isn't UTF-8 ends the reading like the pipe's end
    while (!not_text) {
        const ssize_t n = ::read(socket, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; !not_text && (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const Taken taken = take_line(pending.substr(start, end - start), *channel);
            if (taken == Taken::ReceiverGone) {
                ::close(socket);
                return;
            }
            not_text = taken == Taken::Stop;
        }
        // Removed once per read, after all its whole lines are taken; start is then just past the
        // last line feed handled.
        pending.erase(0, start);
    }
    // A last line without a line feed still counts.
    if (!not_text && !pending.empty() &&
        take_line(std::move(pending), *channel) == Taken::ReceiverGone) {
        ::close(socket);
        return;
    }
    ::close(socket);
    // Nobody to tell once the run has ended (its link is gone): quiet then.
    if (channel->send(Command{Command::Quit{}})) log::write_line("ipc: Vantrel went away");
}

// A command type not tested for by name falls to the last branch and is listed as "Cheats",
// without its contents.
std::string describe(const Command& command) {
    return std::visit(
        [](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
            if constexpr (std::is_same_v<T, Command::Pause>)
                return "Pause";
            else if constexpr (std::is_same_v<T, Command::PauseShown>)
                return "PauseShown";
            else if constexpr (std::is_same_v<T, Command::Resume>)
                return "Resume";
            else if constexpr (std::is_same_v<T, Command::SaveSlot>)
                return "SaveSlot { slot: " + std::to_string(c.slot) + " }";
            else if constexpr (std::is_same_v<T, Command::LoadSlot>)
                return "LoadSlot { slot: " + std::to_string(c.slot) + " }";
            else if constexpr (std::is_same_v<T, Command::Quit>)
                return "Quit";
            else if constexpr (std::is_same_v<T, Command::FastForward>)
                return "FastForward { on: " + flag(c.on) + " }";
            else if constexpr (std::is_same_v<T, Command::Stats>)
                return "Stats { on: " + flag(c.on) + " }";
            else if constexpr (std::is_same_v<T, Command::Disc>)
                return "Disc { index: " + std::to_string(c.index) + " }";
            else if constexpr (std::is_same_v<T, Command::Settings>) {
                std::string out = "Settings { settings: {";
                // Puts the comma before every entry but the first, giving {"a": "1", "b": "2"},
                // and {} for an empty set.
                bool first = true;
                for (const auto& [k, v] : c.settings) {
                    out += (first ? "" : ", ") + quoted(k) + ": " + quoted(v);
                    first = false;
                }
                return out + "}, shader: " + (c.shader ? quoted(*c.shader) : "None") + " }";
            } else if constexpr (std::is_same_v<T, Command::CoreOption>)
                return "CoreOption { key: " + quoted(c.key) + ", value: " + quoted(c.value) + " }";
            else
                return "Cheats";
        },
        command.value);
}

} // namespace vt::retro_player::ipc
