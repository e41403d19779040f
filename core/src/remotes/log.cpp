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

// How long the writer gathers queued lines before it writes them.
constexpr auto kGatherFor = std::chrono::milliseconds(20);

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
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    flush();
    if (fd_ >= 0) ::close(fd_);
}

bool RemoteLog::is_open() const {
    return fd_ >= 0;
}

bool RemoteLog::add_line(std::string_view text) {
    if (fd_ < 0 || written_ > log_run_budget) return false;
    written_ += text.size();
    const auto now = std::chrono::system_clock::now();
    const std::time_t second = std::chrono::system_clock::to_time_t(now);
    const long ms =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
             1000);
    // The local time is looked up once a second: localtime_r takes the C library's time-zone
    // lock, and a burst of presses gives many lines in the same second.
    if (second != stamp_second_) {
        std::tm tm{};
        localtime_r(&second, &tm);
        stamp_length_ = std::strftime(stamp_, sizeof stamp_, "%H:%M:%S", &tm);
        stamp_second_ = second;
    }
    char millis[8];
    const int n = std::snprintf(millis, sizeof millis, ".%03ld ", ms);
    queued_.append(stamp_, stamp_length_);
    queued_.append(millis, std::size_t(n));
    queued_ += text;
    queued_ += '\n';
    return true;
}

void RemoteLog::write_queued() {
    {
        std::lock_guard guard(lock_);
        // The two buffers change places and keep their room, so a queue never grows from empty.
        writing_.swap(queued_);
    }
    if (!writing_.empty()) write_all(fd_, writing_);
    writing_.clear();
}

void RemoteLog::write_line(std::string_view text) {
    std::lock_guard writing(write_lock_);
    {
        std::lock_guard guard(lock_);
        if (!add_line(text)) return;
    }
    write_queued();
}

void RemoteLog::queue_line(std::string_view text) {
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        // Lines queued behind others go with them: the writer takes the whole queue at once, so
        // only the first line of a queue wakes it (a wake-up a line cost a burst of presses
        // more than its lines did).
        wake = queued_.empty();
        if (!add_line(text)) return;
        if (!writer_.joinable() && !stopping_) writer_ = std::thread([this] { run_writer(); });
    }
    if (wake) wake_.notify_one();
}

void RemoteLog::flush() {
    std::lock_guard writing(write_lock_);
    write_queued();
}

void RemoteLog::run_writer() {
    std::unique_lock guard(lock_);
    while (true) {
        wake_.wait(guard, [&] { return stopping_ || !queued_.empty(); });
        // The lines of a burst go out together: the first one wakes this thread, the rest are
        // queued behind it without a wake-up and without meeting this thread at the queue.
        wake_.wait_for(guard, kGatherFor, [&] { return stopping_; });
        if (stopping_) return;
        guard.unlock();
        flush();
        guard.lock();
    }
}

std::optional<fs::path> private_runtime_folder() {
    return platform::private_runtime_folder();
}

std::optional<fs::path> log_path() {
    auto dir = private_runtime_folder();
    if (!dir) return std::nullopt;
    return *dir / "vantrel-remote.log";
}

namespace {

// Created on the first line of the run and kept (never destroyed: threads may log while the
// process exits) until the process ends, which writes what is queued.
RemoteLog& process_log() {
    static RemoteLog* const log = [] {
        auto* made = RemoteLog::open(log_path()).release();
        std::atexit([] { process_log().flush(); });
        return made;
    }();
    return *log;
}

} // namespace

void log_line(std::string_view text) {
    process_log().write_line(text);
}

void log_line_soon(std::string_view text) {
    process_log().queue_line(text);
}

void flush_log() {
    process_log().flush();
}

} // namespace vt::remotes
