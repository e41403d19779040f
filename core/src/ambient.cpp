/*
 * Builds the ambient state from the preferences and handles the command that changes it.
 * handle_set updates the store first and then posts what ambient_settings reads back from it; in
 * the other order the interface would get the old values.
 */
#include "ambient.h"

#include "app.h"
#include "args.h"
#include "bridge.h"
#include "prefs/prefs_store.h"

namespace vt::app {

Json ambient_settings(PrefsStore& prefs)
{
    PrefsData snapshot = prefs_snapshot(prefs);
    Json settings = Json::object();
    settings["enabled"] = snapshot.ambient_enabled;
    settings["timeoutMinutes"] = snapshot.ambient_timeout;
    settings["options"] = Json::array({1, 2, 5, 10, 15, 30});
    return settings;
}

Json ambient_settings(CoreApp& app)
{
    return ambient_settings(*app.prefs);
}

} // namespace vt::app

namespace vt::ambient {
namespace {

awaitable<Outcome> handle_set(lib::Request req)
{
    // An argument left out is set to its default, not kept: {"enabled": false} alone also writes a
    // timeout of 5.
    bool enabled = bridge::value_bool(req.args, "enabled").value_or(true);
    std::int32_t timeout = bridge::value_i32(req.args, "timeoutMinutes").value_or(5);
    app::update_prefs(*req.app->prefs, [&](app::PrefsData& data) {
        data.ambient_enabled = enabled;
        data.ambient_timeout = timeout;
    });
    bridge::emit_state("ambient", app::ambient_settings(*req.app));
    co_return Json(nullptr);
}

} // namespace

void register_commands(lib::CommandTable& table)
{
    table.add("ambient.set", &handle_set);
}

} // namespace vt::ambient
