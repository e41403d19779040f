/*
 * Turns the interface's two playback commands into calls on the shared Playback, and passes a
 * changed setting on to the Discord presence. Both handlers answer null once the slot is updated
 * and the effects are handed on; neither waits for Discord or for the desktop's controls.
 */
#include "playback/commands.h"
#include "names/playback.h"

#include "dispatch/command_table.h"
#include "playback/activity.h"
#include "playback/playback.h"
#include "runtime/lenient.h"

namespace vt::playback {
namespace {

// {meta, videoId, episodeLabel, positionMs, durationMs, playing} → null.
awaitable<Outcome> handle_update(Services s, dispatch::Request req) {
    auto report = play::read_report(req.args);
    if (!report) co_return tl::unexpected(report.error());
    play::report_playback_update(*s.playback, *s.prefs, std::move(*report));
    co_return Json(nullptr);
}

// {positionMs, durationMs} → null.
awaitable<Outcome> handle_stop(Services s, dispatch::Request req) {
    // A number the arguments don't give counts as 0, and a durationMs of 0 makes the stop use the
    // progress kept in the slot.
    play::report_playback_stop(*s.playback, lenient::arg_i64(req.args, "positionMs").value_or(0),
                               lenient::arg_i64(req.args, "durationMs").value_or(0));
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::playback_update, dispatch::with(services, handle_update));
    table.add(names::cmd::playback_stop, dispatch::with(services, handle_stop));
}

void setting_changed(Services services, const std::string& key) {
    if (key == "discord") discord::refresh_presence(*services.playback, *services.prefs);
}

} // namespace vt::playback
