/*
 * Turns companion commands into calls on the hub. Each row fetches the hub afresh through the
 * getter and holds the shared pointer while it works, so the rows can be registered before a hub
 * exists. Apart from the state query and a refused id, the answer is null whether or not anything
 * was done.
 */
#include "companion/commands.h"

#include "companion/state.h"
#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "names/companion.h"

namespace vt::companion {
namespace {

awaitable<Outcome> state_row(Services s, dispatch::Request) {
    auto hub = s.hub();
    co_return hub ? build_state(*hub) : Json(nullptr);
}

// Only JSON false switches off; any other value, or none, switches on.
awaitable<Outcome> set_enabled_row(Services s, dispatch::Request req) {
    if (auto hub = s.hub()) {
        // The object test comes before indexing, which throws on an array or a string. An "on" of
        // 0 or "false" is not JSON false, so off stays unset.
        const bool off =
            req.args.is_object() && req.args.contains("on") && req.args["on"] == Json(false);
        handle_set_enabled(hub, !off);
    }
    co_return Json(nullptr);
}

awaitable<Outcome> screen_row(Services s, dispatch::Request req) {
    if (auto hub = s.hub()) handle_screen(*hub, req.args);
    co_return Json(nullptr);
}

awaitable<Outcome> cancel_pin_row(Services s, dispatch::Request) {
    if (auto hub = s.hub()) handle_cancel_pin(*hub);
    co_return Json(nullptr);
}

awaitable<Outcome> forget_row(Services s, dispatch::Request req) {
    auto hub = s.hub();
    // The hub is tested before the argument, so without one even a request lacking an id gets
    // null, not an error.
    if (!hub) co_return Json(nullptr);
    auto id = dispatch::required_text(req.args, "id");
    if (!id) co_return tl::unexpected(id.error());
    handle_forget(*hub, *id);
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::companion_state, dispatch::with(services, state_row));
    table.add(names::cmd::companion_setEnabled, dispatch::with(services, set_enabled_row));
    table.add(names::cmd::companion_screen, dispatch::with(services, screen_row));
    table.add(names::cmd::companion_cancelPin, dispatch::with(services, cancel_pin_row));
    table.add(names::cmd::companion_forget, dispatch::with(services, forget_row));
}

} // namespace vt::companion
