/*
 * Reads a whole file into a string through plain POSIX calls and turns a failing call's errno into
 * the text that is returned as the error.
 */
#include "retro_common/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vt::retro_common {

std::string os_error_text(int code) {
    char buf[256];
    // The GNU strerror_r returns its text, which may not be buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

tl::expected<std::string, std::string> read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(os_error_text(errno));
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A folder can be opened read-only, so it is this read that fails for it, with EISDIR.
        if (n < 0) {
            // close may change errno, so the code is saved first.
            const int code = errno;
            ::close(fd);
            return tl::unexpected(os_error_text(code));
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

} // namespace vt::retro_common
