// Internal failures: a broken invariant (VT_CHECK) or an exception nothing caught. Either writes
// one log line, "panic: " and the report, and ends the process with kPanicExit.
#pragma once

#include <string_view>

namespace vt::retro_player::log {

inline constexpr int kPanicExit = 101;

// "panic: <file>:<line> <message>", then the end of the process.
[[noreturn]] void panic(const char* file, int line, std::string_view message);

// Makes an exception that nothing caught a panic ("panic: unhandled exception: <what>").
void install_panic_handler();

} // namespace vt::retro_player::log

#define VT_CHECK(condition, message)                                                               \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::vt::retro_player::log::panic(__FILE__, __LINE__, (message)))
