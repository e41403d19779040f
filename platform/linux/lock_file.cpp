#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace vt::platform {

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_);
}

tl::expected<FileLock, std::string> lock_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return tl::make_unexpected("The lock file can't be opened.");
    // flock locks belong to the open file description, so a second open in the same process
    // conflicts too, as a second process would.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) return tl::make_unexpected(kLockHeldElsewhere);
        return tl::make_unexpected("The lock file can't be locked.");
    }
    return FileLock(fd);
}

} // namespace vt::platform
