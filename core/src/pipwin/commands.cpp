#include "pipwin/commands.h"

#include "dispatch/command_table.h"
#include "dispatch/outcome.h"
#include "names/pipwin.h"
#include "pipwin/mini_window.h"

namespace vt::pipwin {
namespace {

// The job is made outside the coroutine: GCC 12 destroys a capturing lambda made inside a
// co_await expression twice.
awaitable<Outcome> open_job(MiniWindows* windows, MiniPlayerRequest r) {
    return async::run_blocking([windows, r = std::move(r)] { return windows->open(r); });
}

// libmpv starts the window, and may take a while: on the blocking pool.
awaitable<Outcome> open_row(Services s, dispatch::Request req) {
    auto request = read_request(req.args);
    if (!request) co_return tl::unexpected(std::move(request.error()));
    co_return co_await open_job(s.windows, std::move(*request));
}

awaitable<Outcome> pause_row(Services s, dispatch::Request) {
    s.windows->pause();
    co_return dispatch::nothing();
}

awaitable<Outcome> close_row(Services s, dispatch::Request req) {
    s.windows->close(close_reason(req.args));
    co_return dispatch::nothing();
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::pipwin_open, dispatch::with(services, open_row));
    table.add(names::cmd::pipwin_pause, dispatch::with(services, pause_row));
    table.add(names::cmd::pipwin_close, dispatch::with(services, close_row));
}

void area_commands(dispatch::CommandTable& table, startup::CoreApp&) {
    register_commands(table, {&process_windows()});
}

} // namespace vt::pipwin
