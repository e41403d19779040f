// The processes below given processes, read from one pass over the system's process list, and
// ending them. The given processes themselves are never part of the tree and never ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vt::platform {

using ProcessId = std::uint32_t;

// One process of the list: its parent and group as the system reports them, and its start time
// (clock ticks since boot), by which a recycled parent id is told apart.
struct ProcessEntry {
    ProcessId pid = 0;
    ProcessId ppid = 0;
    ProcessId group = 0;
    std::uint64_t start = 0;
};

// The entry of one "/proc/<pid>/stat" text, none when it doesn't have that form.
std::optional<ProcessEntry> parse_process_stat(std::string_view text);
// Every process of the system, in the order "/proc" lists them; empty when it can't be read.
std::vector<ProcessEntry> process_snapshot();

// The processes of `entries` below `roots`: grown by passes over the list, a process counting as
// a child only when it started no earlier than its parent (when the parent is listed). With
// `groups`, the members of the roots' process groups seed the tree too. The roots themselves and
// ids that aren't listed are left out.
std::unordered_set<ProcessId> tree_of(const std::vector<ProcessEntry>& entries,
                                      const std::vector<ProcessId>& roots, bool groups = false);

// The tree below the roots as the system has it now (nothing for an empty list).
std::unordered_set<ProcessId> process_tree(const std::vector<ProcessId>& roots);
// SIGKILL to every process below the roots and in the roots' process groups (a game started in a
// session of its own keeps its group, so children that outlived their parent are found), never
// to a root, pid 1 or this process. Failures are passed over.
void kill_process_tree(const std::vector<ProcessId>& roots);

} // namespace vt::platform
