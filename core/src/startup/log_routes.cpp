#include "startup/log_routes.h"

#include "remotes/log.h"

#include <array>

namespace vt::startup {
namespace {

using log::Sink;

// "vantrel-remote.log" is the log a user sends when a remote, a pad, a game or a phone misbehaves:
// it holds those areas; everything else is the core's own and goes to standard error. The lines
// of areas that aren't prefixed already read as the file's own texts.
constexpr std::array kRoutes{
    log::Route{"remote", Sink::file_soon, false}, // a button press never waits for the disk
    log::Route{"app", Sink::file, false},         // "app …", on disk before the reply
    log::Route{"retro", Sink::file},
    log::Route{"retro player", Sink::file},
    log::Route{"pcgames", Sink::file},
    log::Route{"Phone app", Sink::file},
    log::Route{"calendar", Sink::file},
    log::Route{"display", Sink::file, false},
    log::Route{"catalog", Sink::file, false},
};

void write_now(std::string_view line) {
    remotes::log_line(line);
}
void write_soon(std::string_view line) {
    remotes::log_line_soon(line);
}

} // namespace

std::span<const log::Route> log_routes() {
    return kRoutes;
}

void install_log_routes() {
    log::install(kRoutes, {&write_now, &write_soon});
}

} // namespace vt::startup
