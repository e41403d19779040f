/*
 * Carries bytes between processes of one user over a Unix stream socket named by a filesystem
 * path. PipeListener::create binds the name and accept hands out a PipeStream for each connection
 * that passes same_user; connect_pipe yields the same type on the other side. Both classes own
 * their descriptor, with -1 meaning none, and moving leaves the source empty. Failures come back
 * as errno values.
 */
#include "platform/pipe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

// The socket address of path; false when the path is too long for one.
bool address_of(const fs::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // One byte stays free for the terminating NUL that memset left: with Linux's 108-byte
    // sun_path, 107 characters fit and 108 are refused.
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.data(), text.size());
    return true;
}

// The kernel recorded these credentials when the peer connected. A failed lookup counts as another
// user.
bool same_user(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::geteuid();
}

} // namespace

PipeStream::PipeStream(PipeStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PipeStream& PipeStream::operator=(PipeStream&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PipeStream::~PipeStream() {
    close();
}

// After false, part of the bytes may already have been sent. MSG_NOSIGNAL turns a vanished peer
// into an error return instead of a SIGPIPE.
bool PipeStream::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Returns as soon as some bytes are there, perhaps fewer than size; 0 means the peer finished
// sending, -1 an error.
long PipeStream::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return long(n);
    }
}

// Ends both directions but keeps the descriptor, so a read blocked in another thread wakes up
// while the number can't yet be reused.
void PipeStream::shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void PipeStream::close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

tl::expected<PipeListener, int> PipeListener::create(const fs::path& path) {
    sockaddr_un address{};
    if (!address_of(path, address)) return tl::unexpected(ENAMETOOLONG);
    PipeListener listener;
    listener.fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener.fd_ < 0) return tl::unexpected(errno);
    // bind refuses a name that exists, so a stranger's socket or file is never taken over.
    if (::bind(listener.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return tl::unexpected(errno);
    // Set only once bind has succeeded: close() unlinks path_, so setting it earlier would delete
    // somebody else's file when the name is taken.
    listener.path_ = path;
    if (::listen(listener.fd_, 1) != 0) return tl::unexpected(errno);
    return listener;
}

PipeListener::PipeListener(PipeListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {
    // A moved-from path has no guaranteed value; left filled, it would make the other's destructor
    // unlink the live socket.
    other.path_.clear();
}

PipeListener& PipeListener::operator=(PipeListener&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

PipeListener::~PipeListener() {
    close();
}

// Blocks until a peer of the same user connects; others are closed and the wait goes on.
tl::expected<PipeStream, int> PipeListener::accept() {
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return tl::unexpected(errno);
        }
        if (same_user(fd)) return PipeStream(fd);
        ::close(fd);
    }
}

void PipeListener::close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

tl::expected<PipeStream, int> connect_pipe(const fs::path& path) {
    sockaddr_un address{};
    if (!address_of(path, address)) return tl::unexpected(ENAMETOOLONG);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return tl::unexpected(errno);
    PipeStream stream(fd); // closes the socket on every way out
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        if (errno != EINTR) return tl::unexpected(errno);
    return stream;
}

} // namespace vt::platform
