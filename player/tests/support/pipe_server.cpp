/*
 * Plays the server side of two Unix stream sockets, one carrying commands to the client and one
 * carrying its events back. The constructor already listens, so a client can connect before
 * accept() picks the connection up. After that send() writes raw bytes to the command socket,
 * while next_event() cuts the event stream into lines and wait_for() filters them by tag. A
 * negative descriptor marks a channel that is unused or not connected.
 */
#include "pipe_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vt::player_test {

namespace {

using Clock = std::chrono::steady_clock;

// Any old socket file is removed first, since bind fails on a path that exists.
int listen_on(const std::string& path) {
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, which keeps room for the terminating zero: a 108-byte sun_path
    // takes at most 107 characters.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("pipe path too long");
    std::memcpy(address.sun_path, path.data(), path.size());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0)
        throw std::runtime_error("can't listen on " + path + ": " + std::strerror(errno));
    return fd;
}

// Clamped at 0 because poll takes a negative timeout as waiting for ever.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

int accept_within(int listener, Clock::time_point deadline) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Resetting to -1 makes a second close do nothing.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

PipeServer::PipeServer(std::string base, bool command, bool event) : base_(std::move(base)) {
    if (command) command_listener_ = listen_on(base_ + "-cmd");
    if (event) event_listener_ = listen_on(base_ + "-evt");
}

PipeServer::~PipeServer() {
    close_fd(command_);
    close_fd(event_);
    // The listeners tell which paths were created, so the unlinks must come before close_fd resets
    // them.
    if (command_listener_ >= 0) ::unlink((base_ + "-cmd").c_str());
    if (event_listener_ >= 0) ::unlink((base_ + "-evt").c_str());
    close_fd(command_listener_);
    close_fd(event_listener_);
}

bool PipeServer::accept(std::chrono::milliseconds timeout) {
    // Both channels share one deadline. Channels already connected are skipped, so a call that
    // timed out can be repeated.
    const auto deadline = Clock::now() + timeout;
    if (command_listener_ >= 0 && command_ < 0)
        command_ = accept_within(command_listener_, deadline);
    if (event_listener_ >= 0 && event_ < 0) event_ = accept_within(event_listener_, deadline);
    return (command_listener_ < 0 || command_ >= 0) && (event_listener_ < 0 || event_ >= 0);
}

bool PipeServer::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process. A partial send loops with the rest.
        const ssize_t n = ::send(command_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void PipeServer::close_commands() {
    close_fd(command_);
}
void PipeServer::close_events() {
    close_fd(event_);
}

std::optional<std::string> PipeServer::next_event(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Buffered lines come before the descriptor check, so those already received can still be
        // read after close_events().
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            events_.push_back(line);
            return line;
        }
        if (event_ < 0) return std::nullopt;
        pollfd p{event_, POLLIN, 0};
        if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::read(event_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> PipeServer::wait_for(std::string_view tag,
                                                std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The closing quote makes the tag match whole: "end" doesn't match "ending". The "t" member
    // must come first, without spaces.
    const std::string prefix = "{\"t\":\"" + std::string(tag) + "\"";
    // Lines with other tags are consumed on the way and remain only in events_, so waits must
    // follow the order in which events arrive.
    while (auto line = next_event(std::chrono::milliseconds(remaining_ms(deadline))))
        if (line->starts_with(prefix)) return line;
    return std::nullopt;
}

} // namespace vt::player_test
