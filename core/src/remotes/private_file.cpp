#include "remotes/private_file.h"

#include "remotes/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vt::remotes {
namespace fs = std::filesystem;
namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool read_whole(int fd, std::string& out, std::uintmax_t size) {
    out.resize(size);
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break; // shrank since fstat
        done += std::size_t(n);
    }
    out.resize(done);
    return true;
}

} // namespace

std::optional<std::string> take_private_file(const fs::path& path, std::uintmax_t max_bytes) {
    const auto folder = private_runtime_folder();
    if (!folder || !path.is_absolute()) return std::nullopt;
    const fs::path normal = path.lexically_normal();
    const fs::path name = normal.filename();
    if (name.empty() || name == "." || name == ".." ||
        normal.parent_path() != folder->lexically_normal())
        return std::nullopt;

    // Everything below goes through the folder's own descriptor, so a link swapped in for the
    // folder or the file between the checks is never followed.
    Fd dir{::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) return std::nullopt;
    Fd file{::openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        std::uintmax_t(st.st_size) > max_bytes)
        return std::nullopt;

    std::string bytes;
    const bool read = read_whole(file.fd, bytes, std::uintmax_t(st.st_size));
    // Deleted only while the name still leads to the file that was read.
    struct stat now {};
    if (::fstatat(dir.fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        ::unlinkat(dir.fd, name.c_str(), 0);
    if (!read) return std::nullopt;
    return bytes;
}

} // namespace vt::remotes
