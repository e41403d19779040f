/*
 * Turns a failed check or an uncaught exception into one log line and an immediate exit. Both
 * routes write their line first and then meet in end_process, which never returns.
 */
#include "log/panic.h"

#include "log/log.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace vt::retro_player::log {
namespace {

[[noreturn]] void end_process() {
    std::fflush(stdout);
    // _Exit runs no destructors or atexit handlers, and needn't flush streams, hence the flush of
    // stdout just before.
    std::_Exit(kPanicExit);
}

[[noreturn]] void on_terminate() {
    std::string what = "unhandled exception";
    if (const auto current = std::current_exception()) {
        try {
            // Rethrowing is how the type is reached; anything not derived from std::exception
            // keeps the bare text.
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what += ": ";
            what += e.what();
        } catch (...) {
        }
    } else {
        what = "terminate without an exception";
    }
    write_line("panic: " + what);
    end_process();
}

} // namespace

void panic(const char* file, int line, std::string_view message) {
    std::string_view name = file;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    write_line("panic: " + std::string(name) + ":" + std::to_string(line) + " " +
               std::string(message));
    end_process();
}

void install_panic_handler() {
    std::set_terminate(on_terminate);
}

} // namespace vt::retro_player::log
