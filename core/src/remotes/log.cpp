#include "remotes/log.h"

#include "platform/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace vt::remotes {
namespace fs = std::filesystem;
namespace {

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(size_t(n));
    }
}

std::tm local_now(long* millis) {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    if (millis)
        *millis = long(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string format_time(const char* format, const std::tm& tm) {
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

} // namespace

std::unique_ptr<RemoteLog> RemoteLog::open(const std::optional<fs::path>& file) {
    if (!file) return std::unique_ptr<RemoteLog>(new RemoteLog(-1));
    struct stat st {};
    if (::lstat(file->c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::uintmax_t(st.st_size) > log_discard_size)
        ::unlink(file->c_str());
    int fd = ::open(file->c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
        write_all(fd, "---- Vantrel started " +
                          format_time("%Y-%m-%d %H:%M:%S", local_now(nullptr)) + "\n");
    }
    return std::unique_ptr<RemoteLog>(new RemoteLog(fd));
}

RemoteLog::RemoteLog(int fd) : fd_(fd) {}

RemoteLog::~RemoteLog() {
    if (fd_ >= 0) ::close(fd_);
}

bool RemoteLog::is_open() const {
    return fd_ >= 0;
}

void RemoteLog::write_line(std::string_view text) {
    std::lock_guard guard(lock_);
    if (fd_ < 0 || written_ > log_run_budget) return;
    written_ += text.size();
    long ms = 0;
    std::tm tm = local_now(&ms);
    char stamp[8];
    std::snprintf(stamp, sizeof stamp, ".%03ld ", ms);
    std::string line = format_time("%H:%M:%S", tm);
    line += stamp;
    line += text;
    line += '\n';
    write_all(fd_, line);
}

std::optional<fs::path> private_runtime_folder() {
    return platform::private_runtime_folder();
}

std::optional<fs::path> log_path() {
    auto dir = private_runtime_folder();
    if (!dir) return std::nullopt;
    return *dir / "vantrel-remote.log";
}

void log_line(std::string_view text) {
    // Created on the first line of the run and kept (never destroyed) until the process ends.
    static RemoteLog* const log = RemoteLog::open(log_path()).release();
    log->write_line(text);
}

} // namespace vt::remotes
