// Install progress: a running install tool's output lines read into its queue entry (percent,
// amount, speed, time left) and posted at most once per 400 ms per job, never saved.
#pragma once

#include "pcgames/state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::pcgames {

inline constexpr std::int64_t kProgressPostGapMs = 400;

// The context of one job's line handler, shared by both output streams of its run.
struct InstallProgress {
    InstallProgress(StatePtr state, std::string store, std::string id,
                    MonotonicClock clock = steady_ms);

    const StatePtr state;
    const std::string store;
    const std::string id;
    const MonotonicClock clock;
    // The store's reader of a line (its record's), fixed when the job starts.
    bool (*read)(std::string_view line, Download& entry) = nullptr;

    // Under the state lock, which each line takes anyway:
    std::optional<std::int64_t> last_post; // none until the job's first post
    // Where the job's entry was last found. The commands only append to the queue and move
    // finished entries behind the others, so an entry of the game found there is still the
    // game's first.
    std::size_t entry_at = 0;
};

// Reads one legendary, gogdl or nile line into the entry; true when a pattern matched.
bool parse_tool_progress(std::string_view line, Download& entry);

// The line handler of an install job: the entry of the context's game, while it is running,
// takes the line through its store's reader; a report is posted unless the job posted within
// the last 400 ms.
void apply_install_progress(InstallProgress& progress, std::string_view line);

} // namespace vt::pcgames
