/*
 * Reads whole files through POSIX descriptors and reports open and read failures as values.
 * read_file has no size limit and returns the error as text made by os_error_text; read_bytes
 * bounds the size and returns the errno number. read_bytes owns the descriptor and lends it to
 * read_open, which sizes a buffer from fstat, fills it with read_into and then reads on until the
 * true end.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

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
        if (n < 0) {
            // close may overwrite errno, so the code is saved first.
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

namespace {

// Fills the buffer; the count read (short at the file's end), or -errno.
std::int64_t read_into(int fd, std::vector<std::uint8_t>& bytes) {
    // read may return fewer bytes than asked for, so the loop goes on from done until the buffer
    // is full or the file ends.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -errno;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

tl::expected<std::vector<std::uint8_t>, int> read_open(int fd, std::uint64_t most_bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return tl::unexpected(errno);
    // Opening a directory read-only succeeds, so it is turned away here before anything is
    // allocated.
    if (S_ISDIR(info.st_mode)) return tl::unexpected(EISDIR);
    const auto stated = static_cast<std::uint64_t>(info.st_size > 0 ? info.st_size : 0);
    if (stated > most_bytes) return tl::unexpected(EFBIG);
    try {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stated));
        const std::int64_t got = read_into(fd, bytes);
        if (got < 0) return tl::unexpected(static_cast<int>(-got));
        // The file ended before the size fstat gave, so the zero-filled tail is cut off.
        if (static_cast<std::size_t>(got) < bytes.size()) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        // The end is expected here; a file that grew, or one without a size (a pipe), goes on
        // in chunks, still bounded.
        std::uint8_t chunk[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return tl::unexpected(errno);
            if (n == 0) return bytes;
            // Tested before the insert, so bytes never exceeds most_bytes: with a limit of 100 and
            // 90 held, a chunk of 11 fails with EFBIG and one of 10 is kept.
            if (bytes.size() + static_cast<std::uint64_t>(n) > most_bytes)
                return tl::unexpected(EFBIG);
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        return tl::unexpected(ENOMEM);
    } catch (const std::length_error&) {
        return tl::unexpected(ENOMEM);
    }
}

} // namespace

tl::expected<std::vector<std::uint8_t>, int> read_bytes(const std::string& path,
                                                        std::uint64_t most_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(errno);
    // read_open returns from many places without closing, so the one close after this call covers
    // them all.
    auto bytes = read_open(fd, most_bytes);
    ::close(fd);
    return bytes;
}

} // namespace vt::retro_common
