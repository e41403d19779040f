// "ambient.set" stores both settings, saves them and posts the new state at once.
#include "ambient/ambient.h"
#include "names/ambient.h"

#include "dispatch/args.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "store/prefs_store.h"

namespace vt::ambient {
namespace {

awaitable<Outcome> handle_set(Services s, dispatch::Request req) {
    // Missing arguments overwrite the stored values with these defaults: {"timeoutMinutes": 10}
    // alone also switches enabled to true.
    bool enabled = lenient::value_bool(req.args, "enabled").value_or(true);
    std::int32_t timeout = lenient::value_i32(req.args, "timeoutMinutes").value_or(5);
    store::update_prefs(s.prefs, [&](store::PrefsData& data) {
        data.ambient_enabled = enabled;
        data.ambient_timeout = timeout;
    });
    // Must follow the update, since ambient_settings reads the store again.
    bridge::emit_state(names::event::ambient, ambient_settings(s.prefs));
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    // Services holds the store by reference, so the store has to outlive the handlers in the
    // table.
    table.add(names::cmd::ambient_set, dispatch::with(services, handle_set));
}

} // namespace vt::ambient
