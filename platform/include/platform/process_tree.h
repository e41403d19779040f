// The processes below given processes, read from one pass over the system's process list, and
// ending them. The given processes themselves are never part of the tree and never ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vt::platform {

using ProcessId = std::uint32_t;

// One process of the list: its parent, group and session as the system reports them, and its
// start time (clock ticks since boot), by which a recycled parent id is told apart. A zombie has
// ended and waits only for its parent to collect it.
struct ProcessEntry {
    ProcessId pid = 0;
    ProcessId ppid = 0;
    ProcessId group = 0;
    std::uint64_t start = 0;
    ProcessId session = 0;
    bool zombie = false;
};

// The entry of one "/proc/<pid>/stat" text, none when it doesn't have that form.
std::optional<ProcessEntry> parse_process_stat(std::string_view text);
// Every process of the system, in the order "/proc" lists them; empty when it can't be read.
std::vector<ProcessEntry> process_snapshot();
// One process's entry; none when there is no such process.
std::optional<ProcessEntry> process_entry(ProcessId pid);

// One process's command line, its arguments in order (the program first); empty when there is no
// such process or it can't be read. At most the first 64 KiB of it.
std::vector<std::string> process_arguments(ProcessId pid);

// The processes of `entries` below `roots`: grown by passes over the list, a process counting as
// a child only when it started no earlier than its parent (when the parent is listed). With
// `groups`, the members of the process groups and sessions that a root leads seed the tree too (a
// launcher that exited leaves its game re-parented, but still in its session). The roots
// themselves and ids that aren't listed are left out.
std::unordered_set<ProcessId> tree_of(const std::vector<ProcessEntry>& entries,
                                      const std::vector<ProcessId>& roots, bool groups = false);

// The tree below the roots as the system has it now (nothing for an empty list).
std::unordered_set<ProcessId> process_tree(const std::vector<ProcessId>& roots);
// SIGKILL to every process below the roots and in the roots' process groups and sessions (a game
// started in a session of its own keeps it, so children that outlived their parent are found),
// never to a root, pid 1 or this process. Failures are passed over.
void kill_process_tree(const std::vector<ProcessId>& roots);

// SIGKILL to each listed process, never pid 1 or this process; failures are passed over.
void kill_processes(const std::vector<ProcessId>& ids);

// The clock of ProcessEntry::start now: ticks since boot, so a process started after this
// reading has a start at or above it.
std::uint64_t process_clock_now();

} // namespace vt::platform
