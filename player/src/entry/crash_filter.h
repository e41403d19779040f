// The last word of a crash: a fatal signal (SEGV, BUS, ILL, FPE, ABRT) in any thread writes
// "crashed: signal <n> at 0x<address> (most likely in the emulator core)" to the log and then
// takes its default action, so the parent sees a death by that signal. The address is the
// faulting one the system reports (0 for a signal sent by a process). The handler runs on an
// alternate stack, so a stack overflow on the main thread is reported too.
#pragma once

namespace vt::retro_player::entry {

void install_crash_filter();

} // namespace vt::retro_player::entry
