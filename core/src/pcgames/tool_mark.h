// The install tool at work, remembered beside the state file ("installer.json": its job's key,
// pid and start time): an installer outlives a core that is killed, and a second one must never
// write into the same folder. At the next start the one still running is ended before the queue
// can resume; a clean shutdown ends the running one itself.
#pragma once

#include "pcgames/state.h"

#include <optional>
#include <string>
#include <string_view>

namespace vt::pcgames {

// The mark's file text, and the mark read back from it by the strict reader (none when it isn't
// one).
std::string mark_text(const ToolMark& mark);
std::optional<ToolMark> read_mark(std::string_view text);

// Remembers the job's running tool (none: the job's run ended) through the mark's writer.
void set_tool_mark(PcGamesState& state, std::optional<ToolMark> mark);

// Ends the marked tool's session when that process still runs with the mark's start time and
// runs a program from the tools folder (a pid taken since by something else is left alone);
// true when it did.
bool end_marked_tool(const ToolMark& mark, const fs::path& bin);

// Makes the mark's writer (load_state, before the state is shared).
void start_tool_marks(PcGamesState& state);

// At start, before the queue can resume: the tool a core before this one left running is
// ended and its mark removed.
void end_leftover_tool(PcGamesState& state);

// The area's stop step, at a clean shutdown: the queue takes no further job, the running job is
// paused (as a restart finds it) and its tool's session ended.
void stop_pcgames(PcGamesState& state);

} // namespace vt::pcgames
