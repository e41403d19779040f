#include "log/log.h"

#include "base/text.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <mutex>

namespace vt::retro_player::log {
namespace {

// The process-wide log state: the lock orders opening and every line; the descriptor is atomic
// only so that the crash filter can read it without the lock.
std::mutex g_lock;
std::atomic<int> g_fd{-1};

constexpr std::size_t kStampWidth = 8;

std::uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

// "[stamp] " into buf (at least 11 bytes); no allocation, so a signal handler may call it.
std::size_t put_stamp(char* buf, std::uint64_t ms) {
    std::uint64_t stamp = ms % 100'000'000;
    buf[0] = '[';
    for (std::size_t i = kStampWidth; i >= 1; --i) {
        if (stamp == 0 && i != kStampWidth) {
            buf[i] = ' ';
            continue;
        }
        buf[i] = static_cast<char>('0' + stamp % 10);
        stamp /= 10;
    }
    buf[kStampWidth + 1] = ']';
    buf[kStampWidth + 2] = ' ';
    return kStampWidth + 3;
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // the line is lost; later lines are tried again
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

std::string format_line(std::uint64_t ms_since_1970, std::string_view text) {
    text = retro_common::text::trim_end(text);
    std::string line(kStampWidth + 3, ' ');
    put_stamp(line.data(), ms_since_1970);
    line += text;
    line += '\n';
    return line;
}

void open(std::string_view folder) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(folder), ignored);
    const std::string path = (std::filesystem::path(folder) / kFileName).string();
    // A new file in place of the last run's rather than that file truncated: a truncation frees
    // the file's blocks inside the call, and where the file system discards freed blocks at once
    // that waits for the disk (this machine's ext4: a few milliseconds of every start, the
    // options probe's largest wait). The last run's file, unlinked unopened, goes without a
    // wait while its lines are still in memory, as they are when the probes come one by one.
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::lock_guard lock(g_lock);
    if (const int old = g_fd.exchange(fd < 0 ? -1 : fd); old >= 0) ::close(old);
}

void write_line(std::string_view text) {
    const std::uint64_t ms = now_ms(); // before the lock: stamps of racing lines may swap
    std::lock_guard lock(g_lock);
    const int fd = g_fd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const std::string line = format_line(ms, text);
        write_all(fd, line.data(), line.size());
        return;
    }
    std::string line(retro_common::text::trim_end(text));
    line += '\n';
    write_all(STDERR_FILENO, line.data(), line.size());
}

void write_signal_line(const char* text, std::size_t size) {
    char line[512];
    const int fd = g_fd.load(std::memory_order_relaxed);
    std::size_t n = fd >= 0 ? put_stamp(line, now_ms()) : 0;
    while (size > 0 && n < sizeof line - 1) {
        line[n++] = *text++;
        --size;
    }
    line[n++] = '\n';
    write_all(fd >= 0 ? fd : STDERR_FILENO, line, n);
}

std::string number(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace vt::retro_player::log
