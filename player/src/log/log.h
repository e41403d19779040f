// The player's log, "vantrel-retro.log" in the launch file's logDir: one stamped line per call,
// written whole while the lock is held, so the file is complete up to the last line even when
// the process is killed. Before log::open, and when the file can't be opened, lines go to
// standard error without a stamp.
//
// Thread safety: every function may be called from any thread at any time; the log lock is
// innermost (write_line takes no other lock and logs nothing itself). write_signal_line takes no
// lock at all and is async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt::retro_player::log {

inline constexpr std::string_view kFileName = "vantrel-retro.log";

// Makes the folder (and its parents), then truncates or creates the file in it. A failure is not
// reported: lines keep going to standard error.
void open(std::string_view folder);

// One line: trailing white space (Unicode's, line ends included) is cut, leading kept.
void write_line(std::string_view text);

// The crash filter's line, from a signal handler: formatted on the stack and written to the
// open log (or standard error) without the lock, which the fault may have interrupted.
void write_signal_line(const char* text, std::size_t size);

// A real number in its shortest decimal form that reads back the same: 48000, 64, 12.5, 0.1.
std::string number(double value);

// "[" + the milliseconds since 1970 modulo 100,000,000 right-aligned in 8 + "] " + text + LF.
std::string format_line(std::uint64_t ms_since_1970, std::string_view text);

} // namespace vt::retro_player::log
