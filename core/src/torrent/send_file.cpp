#include "torrent/send_file.h"

#include <sys/sendfile.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <pthread.h>

namespace vt::torrent {
namespace {

// sendfile(2) moves at most this much in one call anyway.
constexpr std::uint64_t kMostPerCall = 0x7ffff000;

// SIGPIPE blocked in this thread while it lives. A write to a closed socket raises SIGPIPE in the
// writing thread: blocked, it stays pending there, and forget_raised() takes it off unless one
// was pending before (someone else's).
class PipeSignalBlocked {
  public:
    PipeSignalBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        sigset_t pending;
        sigpending(&pending);
        pending_before_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    PipeSignalBlocked(const PipeSignalBlocked&) = delete;
    PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

    void forget_raised() {
        if (pending_before_) return;
        const timespec now{};
        while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
        }
    }

  private:
    sigset_t pipe_;
    sigset_t before_;
    bool pending_before_ = false;
};

} // namespace

Sent send_file_part(int socket_fd, int file_fd, std::uint64_t offset, std::uint64_t count) {
    PipeSignalBlocked blocked;
    Sent sent;
    auto at = static_cast<off_t>(offset);
    while (sent.bytes < count) {
        const auto n =
            ::sendfile(socket_fd, file_fd, &at,
                       static_cast<std::size_t>(std::min(count - sent.bytes, kMostPerCall)));
        if (n > 0) {
            sent.bytes += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            sent.stop = Sent::full;
            return sent;
        }
        // 0: the file ended early; otherwise the reader left (EPIPE, ECONNRESET) or the file
        // can't be read.
        if (n < 0 && errno == EPIPE) blocked.forget_raised();
        sent.stop = Sent::failed;
        return sent;
    }
    return sent;
}

} // namespace vt::torrent
