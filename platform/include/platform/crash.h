// The crash log and dump. Once installed, a fatal signal in any thread appends a short record to
// "vantrel-crash.log" and replaces "vantrel-crash.dmp" in the crash folder, then lets the signal's
// default action end the process, so it still dies of that signal.
#pragma once

#include <tl/expected.hpp>

#include <string>

namespace vt::platform::crash {

inline constexpr const char* kLogName = "vantrel-crash.log";
inline constexpr const char* kDumpName = "vantrel-crash.dmp";

// The per-user folder for the crash files: $XDG_CACHE_HOME/Vantrel, else ~/.cache/Vantrel.
std::string default_folder();

// Makes `folder` (private, 0700) when missing and installs the handlers for SIGSEGV, SIGBUS,
// SIGILL, SIGFPE and SIGABRT on an alternate stack for the calling thread. Call once, first thing.
// Every other thread of a program linked with this layer (started through pthread_create,
// whichever library starts it) has an alternate stack of its own, so a stack overflow on a
// worker thread is logged too.
tl::expected<void, std::string> install(const std::string& folder);

// For the crash tests: overflows the stack of a new worker thread, started the way libraries
// start theirs. Never returns normally.
void overflow_a_worker_stack();

} // namespace vt::platform::crash
