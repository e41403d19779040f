// The core's one diagnostic log: log::line(area, text). Each area's lines go to one sink, chosen
// by the start-up's routing table (startup/log_routes.cpp): standard error ("area: text", one
// write per line, so lines that threads write at the same moment never interleave), or the
// remote-control log file "vantrel-remote.log" (at once, or queued for its writer so a button
// press never waits for the disk). Until the start-up installs the table, and for an area it
// doesn't name, lines go to standard error. Nothing the user sees goes through here.
#pragma once

#include <span>
#include <string_view>

namespace vt::log {

enum class Sink {
    standard_error,
    file,      // written before line() returns
    file_soon, // queued for the file's writer
};

struct Route {
    std::string_view area;
    Sink sink;
    // Whether the file's line starts "area: " (standard error's always does). The file's texts
    // are the system's own, and some of them carry no area.
    bool prefixed = true;
};

// The file's writers (the remote log's, handed in by the start-up: this layer sits below it).
struct FileSink {
    void (*write)(std::string_view line) = nullptr;
    void (*queue)(std::string_view line) = nullptr;
};

// Installs the routing once per process; a later call changes nothing. `routes` must outlive
// the process (a constant table).
void install(std::span<const Route> routes, FileSink file);

void line(std::string_view area, std::string_view text);

} // namespace vt::log
