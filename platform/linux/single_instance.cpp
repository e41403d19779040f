/*
 * Lets one running instance of a program be found by later starts, which can send it a message
 * over a Unix socket. listen() claims the socket under a file lock and returns the object that
 * owns it; send_to_instance() works out the same path from the same name, connects and writes one
 * frame. receive() takes that frame on the other side, after checking that the sender is the same
 * user. Both sides must see the same XDG_RUNTIME_DIR, or they arrive at different paths.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vt::platform {
namespace {

using Clock = std::chrono::steady_clock;

// lstat() judges the name itself, so a symbolic link put there by someone else isn't taken for the
// folder. A folder with any group or other access is refused, not repaired.
tl::expected<std::string, std::string> private_folder() {
    std::string dir = "/tmp/vantrel-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return tl::make_unexpected("The instance folder can't be made.");
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        return tl::make_unexpected("The instance folder isn't private.");
    return dir;
}

tl::expected<sockaddr_un, std::string> address_of(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit too. sun_path holds 108 bytes on Linux, so 107 characters pass
    // and 108 don't.
    if (path.size() >= sizeof(addr.sun_path))
        return tl::make_unexpected("The instance socket path is too long.");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

int unix_socket() {
    return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The time left is worked out anew on each pass, so signals that interrupt poll() can't
        // stretch the wait. Less than a whole millisecond rounds down to 0 and counts as past the
        // deadline.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// The deadline covers the whole read, however many pieces it comes in. A size of 0 succeeds
// without touching the socket, which is how an empty message body gets through.
bool read_exact(int fd, char* out, std::size_t size, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < size) {
        if (!wait_ready(fd, POLLIN, deadline)) return false;
        ssize_t n = read(fd, out + done, size - done);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, const char* data, std::size_t size, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < size) {
        if (!wait_ready(fd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would by
        // default end the process.
        ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void put_be32(char* out, std::uint32_t v) {
    out[0] = static_cast<char>(v >> 24);
    out[1] = static_cast<char>(v >> 16);
    out[2] = static_cast<char>(v >> 8);
    out[3] = static_cast<char>(v);
}

std::uint32_t get_be32(const char* in) {
    // The step through unsigned char matters where char is signed: 0xFF would otherwise widen to
    // 0xFFFFFFFF and spoil the higher bytes.
    auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Closes its descriptor on every way out of a scope. It must not be copied, or both copies would
// close the same number.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Connects without blocking past the deadline; -1 when nobody listens.
int connect_to(const sockaddr_un& addr, Clock::time_point deadline) {
    int fd = unix_socket();
    if (fd < 0) return -1;
    // The flag stays on the socket that is returned, so its users have to wait for readiness, as
    // write_all() does.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (errno == EINPROGRESS && wait_ready(fd, POLLOUT, deadline)) {
        // Writable means just that the attempt has ended; SO_ERROR tells whether it succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return fd;
    }
    close(fd);
    return -1;
}

} // namespace

tl::expected<std::string, std::string> instance_socket_path(std::string_view name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (runtime && *runtime) {
        dir = runtime;
    } else {
        auto folder = private_folder();
        if (!folder) return tl::make_unexpected(folder.error());
        dir = *folder;
    }
    return dir + "/" + std::string(name);
}

tl::expected<SingleInstance, std::string> SingleInstance::listen(std::string_view name) {
    auto path = instance_socket_path(name);
    if (!path) return tl::make_unexpected(path.error());
    auto addr = address_of(*path);
    if (!addr) return tl::make_unexpected(addr.error());

    // Probing, clearing a dead one's socket and binding are one step under a lock beside the
    // socket: two first starts at the same moment can't both find it free.
    const std::string lock_path = *path + ".lock";
    // Held until listen() returns, when Fd closes the file and the lock goes with it. The lock
    // file stays on disk: if it were removed, two starts could each lock a different file under
    // the same name.
    Fd lock{open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
    if (lock.fd < 0 || flock(lock.fd, LOCK_EX) != 0)
        return tl::make_unexpected("The instance socket can't be locked.");

    int probe = connect_to(*addr, Clock::now() + std::chrono::milliseconds(500));
    if (probe >= 0) {
        close(probe);
        return tl::make_unexpected("Another instance is running.");
    }
    // Needed because bind() fails on a name that exists, even when nobody listens there.
    unlink(path->c_str()); // a socket left by an instance that died

    int fd = unix_socket();
    if (fd < 0) return tl::make_unexpected("The instance socket can't be made.");
    // The mode is set before ::listen(), so nobody can connect while wider access may still apply.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
        chmod(path->c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        close(fd);
        return tl::make_unexpected("The instance socket can't be opened.");
    }
    // Makes accept4() in receive() return at once when no sender is queued.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return SingleInstance(fd, *path);
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    // The value -1 marks an object without a socket. Its destructor then leaves the path alone,
    // which now belongs to the new owner.
    other.fd_ = -1;
    other.path_.clear();
}

SingleInstance& SingleInstance::operator=(SingleInstance&& other) noexcept {
    if (this != &other) {
        this->~SingleInstance();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

SingleInstance::~SingleInstance() {
    if (fd_ < 0) return;
    close(fd_);
    unlink(path_.c_str());
    fd_ = -1;
}

// Doesn't wait for a sender: with none queued it fails at once. `timeout` is for the message of a
// sender already accepted and starts again for each one.
tl::expected<InstanceMessage, std::string>
SingleInstance::receive(std::chrono::milliseconds timeout) {
    for (;;) {
        Fd peer{accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)};
        if (peer.fd < 0) return tl::make_unexpected("No sender is waiting.");
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(peer.fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid())
            return tl::make_unexpected("The sender belongs to another user.");

        auto deadline = Clock::now() + timeout;
        char header[8];
        // A later start's probe connects and closes without a byte: not a sender; take the next
        // one.
        if (!wait_ready(peer.fd, POLLIN, deadline))
            return tl::make_unexpected("The message is incomplete.");
        // MSG_PEEK leaves the byte in the queue, so read_exact() still gets all eight bytes of the
        // header.
        if (recv(peer.fd, header, 1, MSG_PEEK) == 0) continue;
        if (!read_exact(peer.fd, header, sizeof header, deadline))
            return tl::make_unexpected("The message is incomplete.");
        InstanceMessage message{get_be32(header), {}};
        std::uint32_t size = get_be32(header + 4);
        // The length comes from the sender, so it is checked before any memory is set aside for
        // it.
        if (size > kMaxInstanceMessage) return tl::make_unexpected("The message is too long.");
        message.body.resize(size);
        if (!read_exact(peer.fd, message.body.data(), size, deadline))
            return tl::make_unexpected("The message is incomplete.");
        return message;
    }
}

// One deadline covers both connecting and writing. Success means that the bytes were handed to the
// socket, not that the instance has read them.
tl::expected<void, std::string> send_to_instance(std::string_view name,
                                                 const InstanceMessage& message,
                                                 std::chrono::milliseconds timeout) {
    auto path = instance_socket_path(name);
    if (!path) return tl::make_unexpected(path.error());
    auto addr = address_of(*path);
    if (!addr) return tl::make_unexpected(addr.error());
    auto deadline = Clock::now() + timeout;
    Fd fd{connect_to(*addr, deadline)};
    if (fd.fd < 0) return tl::make_unexpected("No instance is running.");
    // The frame is a 4-byte tag, a 4-byte body length, both big-endian, and the body. Tag 1 with
    // the body "hi" goes out as 00 00 00 01 00 00 00 02 68 69.
    std::string frame(8, '\0');
    put_be32(frame.data(), message.tag);
    put_be32(frame.data() + 4, static_cast<std::uint32_t>(message.body.size()));
    frame += message.body;
    if (!write_all(fd.fd, frame.data(), frame.size(), deadline))
        return tl::make_unexpected("The message couldn't be sent.");
    return {};
}

} // namespace vt::platform
