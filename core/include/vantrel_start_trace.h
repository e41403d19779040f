// The start-up trace, for the core and the interface alike: with VANTREL_TRACE_START=1 in the
// environment, the first time the process reaches a phase it writes one line to stderr,
//   "start-trace: <monotonic ms> <phase>"
// on CLOCK_MONOTONIC, the one clock every process of the machine shares, so whoever started the
// program can subtract its own start, and a second one with the CPU time all of the process's
// threads have used so far, which moves far less than the wall time on a loaded machine:
//   "start-cpu: <cpu ms> <phase>"
// Without the variable a phase costs one load of a flag.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vt::start_trace {

inline bool enabled() {
    static const bool on = [] {
        const char* v = std::getenv("VANTREL_TRACE_START");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

inline double monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

inline double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

inline void write(double at_ms, const char* phase) {
    std::fprintf(stderr, "start-trace: %.1f %s\nstart-cpu: %.1f %s\n", at_ms, phase,
                 process_cpu_ms(), phase);
    std::fflush(stderr);
}

// One phase: a set-once cell, so only the first arrival is written.
class Phase {
  public:
    explicit constexpr Phase(const char* name) : name_(name) {}
    void reached() {
        if (enabled() && !done_.exchange(true, std::memory_order_relaxed))
            write(monotonic_ms(), name_);
    }
    bool done() const { return done_.load(std::memory_order_relaxed); }

  private:
    const char* name_;
    std::atomic<bool> done_{false};
};

} // namespace vt::start_trace
