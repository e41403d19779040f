/*
 * Connects the cast commands to receiver discovery and to the session. Starting and controlling
 * share one SessionSlot through a shared pointer, while discovery needs none. Arguments are read
 * before the slot is touched, so a missing required text ends in an error and leaves the session
 * as it was.
 */
#include "cast/commands.h"

#include "cast/discover.h"
#include "cast/session.h"
#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "names/cast.h"
#include "runtime/async.h"
#include "runtime/lenient.h"

namespace vt::cast {
namespace {

constexpr auto kBrowse = std::chrono::seconds(4);

// {} → the receivers found in 4 s; [] when the browse faults.
awaitable<Outcome> discover_row(dispatch::Request) {
    try {
        // discover holds its thread while it browses, so it runs on the blocking pool.
        co_return co_await async::run_blocking([] { return discover(kBrowse); });
    } catch (const std::exception&) {
        // The caller can't tell a failed browse from one that found nothing.
        co_return Json::array();
    }
}

// The request as "cast.start" reads it: url, address, device, the url's type, title, subtitle,
// image, startMs.
tl::expected<CastRequest, std::string> request_of(const Json& args) {
    CastRequest r;
    // Checked before the address, so when both are missing the error is the one for the url.
    auto url = dispatch::required_text(args, "url");
    if (!url) return tl::unexpected(url.error());
    auto address = dispatch::required_text(args, "address");
    if (!address) return tl::unexpected(address.error());
    r.url = std::move(*url);
    r.address = std::move(*address);
    r.device = lenient::value_text(args, "device").value_or("TV");
    // Reads r.url, as the local url has been moved from by now.
    r.content_type = content_type_for_url(r.url);
    r.title = lenient::value_text(args, "title").value_or("");
    r.subtitle = lenient::value_text(args, "subtitle");
    r.image = lenient::value_text(args, "image");
    // Milliseconds to seconds, in floating point to keep the fraction: 90500 gives 90.5, and no
    // startMs gives 0.
    r.start = static_cast<double>(lenient::arg_i64(args, "startMs").value_or(0)) / 1000.0;
    return r;
}

// Null at once; the session reports through "cast".
awaitable<Outcome> start_row(std::shared_ptr<SessionSlot> slot, dispatch::Request req) {
    auto request = request_of(req.args);
    if (!request) co_return tl::unexpected(request.error());
    spawn_session(*slot, std::move(*request));
    co_return Json(nullptr);
}

// Null at once, with a session or without.
awaitable<Outcome> control_row(std::shared_ptr<SessionSlot> slot, dispatch::Request req) {
    auto command = dispatch::required_text(req.args, "command");
    if (!command) co_return tl::unexpected(command.error());
    // A command sent without a value gets 0.
    handle_control(*slot, *command, lenient::arg_real(req.args, "value").value_or(0));
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, std::shared_ptr<SessionSlot> slot) {
    table.add(names::cmd::cast_discover, discover_row);
    // The slot is copied into start_row's parameter, so the coroutine's own frame keeps it alive.
    table.add(names::cmd::cast_start,
              [slot](dispatch::Request req) { return start_row(slot, std::move(req)); });
    table.add(names::cmd::cast_control,
              [slot](dispatch::Request req) { return control_row(slot, std::move(req)); });
}

void register_commands(dispatch::CommandTable& table) {
    // Each call makes a new slot, so tables filled this way don't share a session.
    register_commands(table, std::make_shared<SessionSlot>());
}

} // namespace vt::cast
