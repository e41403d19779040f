#include "display/commands.h"

#include "dispatch/command_table.h"
#include "names/display.h"
#include "platform/displays.h"
#include "runtime/lenient.h"
#include "runtime/log.h"

namespace vt::display {
namespace {

// The jobs are made outside the coroutines: GCC 12 destroys a capturing lambda made inside a
// co_await expression twice.
awaitable<Json> match_job(RateServices s, double fps) {
    return async::run_blocking([s = std::move(s), fps] { return match_refresh_rate(s, fps); });
}

awaitable<bool> restore_job(RateServices s) {
    return async::run_blocking([s = std::move(s)] { return restore_refresh_rate(s); });
}

// Both talk to the display server and wait for its answer: on the blocking pool.
awaitable<Outcome> match_row(RateServices s, dispatch::Request req) {
    const double fps = lenient::arg_real(req.args, "fps").value_or(0);
    co_return co_await match_job(std::move(s), fps);
}

awaitable<Outcome> restore_row(RateServices s, dispatch::Request) {
    co_return Json(co_await restore_job(std::move(s)));
}

} // namespace

void register_commands(dispatch::CommandTable& table, RateServices services) {
    table.add(names::cmd::display_matchRate, dispatch::with(services, match_row));
    table.add(names::cmd::display_restoreRate, dispatch::with(services, restore_row));
}

void area_commands(dispatch::CommandTable& table, startup::CoreApp&) {
    register_commands(table, {&platform::system_displays(), &saved_device(),
                              [](std::string_view line) { log::line("display", line); }});
}

} // namespace vt::display
