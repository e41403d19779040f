/*
 * Sends each diagnostic line to one sink: line() looks its area up in the table that install()
 * stored, then calls a file writer or falls back to standard error.
 */
#include "runtime/log.h"

#include "runtime/cells.h"

#include <string>
#include <unistd.h>

namespace vt::log {
namespace {

struct Routing {
    std::span<const Route> routes;
    FileSink file;
};

// Set once by the start-up, read by every line.
constinit cells::Cell<Routing> g_routing;

void to_standard_error(std::string_view area, std::string_view text) {
    std::string out;
    // The 3 is ": " plus the newline: "net" and "down" make 10 bytes.
    out.reserve(area.size() + text.size() + 3);
    out.append(area).append(": ").append(text).push_back('\n');
    // write(2) on one buffer keeps the line whole; a short write to a pipe is finished here.
    std::string_view rest = out;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        // An error ends the loop and drops the rest of the line, so a dead standard error can't
        // keep it spinning.
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

void install(std::span<const Route> routes, FileSink file) {
    g_routing.set(Routing{routes, file});
}

void line(std::string_view area, std::string_view text) {
    const Routing* routing = g_routing.get();
    const Route* route = nullptr;
    if (routing)
        for (const Route& r : routing->routes)
            if (r.area == area) {
                // Points into the installed table, not a copy; the first of duplicate areas wins.
                route = &r;
                break;
            }
    // Null without a route, for standard_error, or when the sink's function pointer is unset.
    const auto writer = !route                           ? nullptr
                        : route->sink == Sink::file      ? routing->file.write
                        : route->sink == Sink::file_soon ? routing->file.queue
                                                         : nullptr;
    if (!writer) return to_standard_error(area, text);
    // A writer implies a route, so this dereference holds.
    if (!route->prefixed) return writer(text);
    std::string out;
    out.reserve(area.size() + text.size() + 2);
    out.append(area).append(": ").append(text);
    writer(out);
}

} // namespace vt::log
