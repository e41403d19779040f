#include "external/commands.h"

#include "dispatch/command_table.h"
#include "dispatch/outcome.h"
#include "external/launch.h"
#include "names/external.h"
#include "runtime/lenient.h"
#include "streams/link_cache.h"

namespace vt::external {
namespace {

// Made outside the coroutine: GCC 12 destroys a capturing lambda made inside a co_await
// expression twice.
awaitable<Outcome> launch_job(Launcher* launcher, LaunchRequest r) {
    return async::run_blocking([launcher, r = std::move(r)]() -> Outcome {
        auto launched = launcher->launch(r);
        if (!launched) return tl::unexpected(std::move(launched.error()));
        return Json(nullptr);
    });
}

awaitable<Outcome> players_job(std::function<Places()> places) {
    return async::run_blocking(
        [places = std::move(places)] { return Outcome(list_players(places())); });
}

// The start itself doesn't wait for the program; the poller reports from its own thread.
awaitable<Outcome> launch_row(Services s, dispatch::Request req) {
    auto request = read_launch(req.args);
    if (!request) co_return tl::unexpected(std::move(request.error()));
    // A local stream's credential would be in the player's command line: it gets a pass instead.
    if (streams::play::is_local_stream_url(request->url)) {
        auto passed = s.pass ? s.pass(request->url) : std::nullopt;
        if (!passed) co_return tl::unexpected(std::string(kCantOpenSource));
        use_passed_address(*request, std::move(*passed));
    }
    co_return co_await launch_job(s.launcher, std::move(*request));
}

// The detections look at files: on the blocking pool.
awaitable<Outcome> players_row(Services s, dispatch::Request) {
    co_return co_await players_job(s.places);
}

awaitable<Outcome> close_row(Services s, dispatch::Request req) {
    auto token = lenient::arg_i64(req.args, "token");
    if (!token) co_return tl::unexpected(std::string("missing token"));
    s.launcher->close(*token);
    co_return dispatch::nothing();
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::external_players, dispatch::with(services, players_row));
    table.add(names::cmd::external_launch, dispatch::with(services, launch_row));
    table.add(names::cmd::external_close, dispatch::with(services, close_row));
}

} // namespace vt::external
