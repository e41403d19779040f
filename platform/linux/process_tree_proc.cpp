#include "platform/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <string>
#include <unordered_map>

namespace vt::platform {
namespace {

template <typename T> bool read_number(std::string_view& rest, T& out) {
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const auto* end = rest.data() + rest.size();
    auto [next, ec] = std::from_chars(rest.data(), end, out);
    if (ec != std::errc() || next == rest.data()) return false;
    rest.remove_prefix(std::size_t(next - rest.data()));
    return true;
}

// Skips one space-separated field.
bool skip_field(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    if (rest.empty()) return false;
    const auto space = rest.find(' ');
    rest.remove_prefix(space == std::string_view::npos ? rest.size() : space);
    return true;
}

std::optional<std::string> read_small_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text(1024, '\0');
    const auto n = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (n <= 0) return std::nullopt;
    text.resize(std::size_t(n));
    return text;
}

} // namespace

std::optional<ProcessEntry> parse_process_stat(std::string_view text) {
    // "pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime
    // stime cutime cstime priority nice threads itrealvalue starttime ..."; the command name may
    // hold spaces and parentheses, so the fields are counted from its last ")".
    ProcessEntry e;
    std::string_view head = text;
    if (!read_number(head, e.pid)) return std::nullopt;
    const auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(close + 1);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    e.zombie = !rest.empty() && rest.front() == 'Z';
    if (!skip_field(rest) || !read_number(rest, e.ppid) || !read_number(rest, e.group) ||
        !read_number(rest, e.session))
        return std::nullopt;
    for (int field = 7; field < 22; ++field)
        if (!skip_field(rest)) return std::nullopt;
    if (!read_number(rest, e.start)) return std::nullopt;
    return e;
}

std::vector<ProcessEntry> process_snapshot() {
    std::vector<ProcessEntry> entries;
    DIR* dir = ::opendir("/proc");
    if (!dir) return entries;
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] < '1' || d->d_name[0] > '9') continue;
        // A process that ended since the listing is simply not there.
        if (auto text = read_small_file(std::string("/proc/") + d->d_name + "/stat"))
            if (auto e = parse_process_stat(*text)) entries.push_back(*e);
    }
    ::closedir(dir);
    return entries;
}

std::optional<ProcessEntry> process_entry(ProcessId pid) {
    const auto text = read_small_file("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return std::nullopt;
    return parse_process_stat(*text);
}

std::vector<std::string> process_arguments(ProcessId pid) {
    constexpr std::size_t kMost = 65'536;
    std::vector<std::string> arguments;
    const auto path = "/proc/" + std::to_string(pid) + "/cmdline";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return arguments;
    std::string text;
    char buffer[4096];
    while (text.size() < kMost) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    // Each argument ends with a NUL.
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\0', at);
        arguments.push_back(
            text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return arguments;
}

std::unordered_set<ProcessId> tree_of(const std::vector<ProcessEntry>& entries,
                                      const std::vector<ProcessId>& roots, bool groups) {
    std::unordered_map<ProcessId, std::uint64_t> started;
    for (const auto& e : entries)
        started.emplace(e.pid, e.start);
    const std::unordered_set<ProcessId> given(roots.begin(), roots.end());
    std::unordered_set<ProcessId> tree = given;
    // An entry older than the process it names can't be its child or group member: that id
    // was recycled.
    const auto older_than = [&](const ProcessEntry& e, ProcessId id) {
        const auto it = started.find(id);
        return it != started.end() && e.start < it->second;
    };
    if (groups)
        for (const auto& e : entries)
            if (e.pid != 0 && ((given.count(e.group) && !older_than(e, e.group)) ||
                               (given.count(e.session) && !older_than(e, e.session))))
                tree.insert(e.pid);
    // Passes until one adds nothing; an id added counts at once for the entries after it.
    for (std::size_t size = 0; size != tree.size();) {
        size = tree.size();
        for (const auto& e : entries)
            if (e.pid != 0 && tree.count(e.ppid) && !older_than(e, e.ppid)) tree.insert(e.pid);
    }
    std::unordered_set<ProcessId> result;
    for (const ProcessId id : tree)
        if (!given.count(id) && started.count(id)) result.insert(id);
    return result;
}

std::unordered_set<ProcessId> process_tree(const std::vector<ProcessId>& roots) {
    return tree_of(process_snapshot(), roots);
}

void kill_process_tree(const std::vector<ProcessId>& roots) {
    const auto self = ProcessId(::getpid());
    // A root that leads its own group (a tool started in a session of its own) takes its whole
    // group at once: a child it forks while the snapshot below is read can't slip out of it.
    for (const ProcessId id : roots)
        if (id > 1 && id != self && ::getpgid(pid_t(id)) == pid_t(id)) ::kill(-pid_t(id), SIGKILL);
    for (const ProcessId id : tree_of(process_snapshot(), roots, true))
        if (id > 1 && id != self) ::kill(pid_t(id), SIGKILL);
}

void kill_processes(const std::vector<ProcessId>& ids) {
    const auto self = ProcessId(::getpid());
    for (const ProcessId id : ids)
        if (id > 1 && id != self) ::kill(pid_t(id), SIGKILL);
}

std::uint64_t process_clock_now() {
    // The kernel counts a process's start on the boot clock, in ticks of _SC_CLK_TCK.
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ticks = std::uint64_t(::sysconf(_SC_CLK_TCK));
    return std::uint64_t(now.tv_sec) * ticks + std::uint64_t(now.tv_nsec) * ticks / 1'000'000'000u;
}

} // namespace vt::platform
