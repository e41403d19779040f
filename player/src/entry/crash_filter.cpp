#include "entry/crash_filter.h"

#include "log/log.h"

#include <signal.h>

#include <cstdint>
#include <cstring>

namespace vt::retro_player::entry {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The main thread's alternate signal stack, set up once.
alignas(16) char g_stack[64 * 1024];

// Everything here is async-signal-safe: no allocation, no lock, write(2) only.
void on_fatal_signal(int sig, siginfo_t* info, void*) {
    char line[128];
    std::size_t n = 0;
    const auto put = [&](const char* s) {
        while (*s && n < sizeof line)
            line[n++] = *s++;
    };
    const auto put_number = [&](std::uintmax_t value, unsigned base) {
        char digits[24];
        std::size_t count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        while (count > 0 && n < sizeof line)
            line[n++] = digits[--count];
    };
    // si_addr is meaningful only for a fault the system raised (si_code > 0).
    const std::uintptr_t address =
        info && info->si_code > 0 ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    put("crashed: signal ");
    put_number(static_cast<unsigned>(sig), 10);
    put(" at 0x");
    put_number(address, 16);
    put(" (most likely in the emulator core)");
    log::write_signal_line(line, n);
    // SA_RESETHAND restored the default action; the signal, blocked while this runs, ends the
    // process as soon as the handler returns (a hardware fault would also simply recur).
    raise(sig);
}

} // namespace

void install_crash_filter() {
    stack_t stack{};
    stack.ss_sp = g_stack;
    stack.ss_size = sizeof g_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaction(sig, &action, nullptr);
}

} // namespace vt::retro_player::entry
