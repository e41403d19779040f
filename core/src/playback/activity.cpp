/*
 * Turns a playback report into a JSON activity and shows or clears it according to the "discord"
 * setting. refresh_presence takes the report from the playback slot, has build_activity assemble
 * the JSON, and passes the result to the presence.
 */
#include "playback/activity.h"

#include "home/artwork.h"
#include "playback/playback.h"
#include "player/settings.h"
#include "runtime/lenient.h"
#include "runtime/wall_clock.h"

namespace vt::playback::discord {
namespace {

// An episode label wins over everything and carries the paused mark itself; without one, a pause
// hides the release text.
std::string state_line(const play::PlaybackReport& report) {
    if (report.episodeLabel)
        return report.playing ? *report.episodeLabel : *report.episodeLabel + " · Paused";
    if (!report.playing) return "Paused";
    if (report.meta.releaseInfo)
        if (auto release = lenient::value_text(*report.meta.releaseInfo)) return *release;
    return "Movie";
}

} // namespace

Json build_activity(const play::PlaybackReport& report, std::int64_t now_ms) {
    Json activity = Json::object();
    activity["type"] = 3;
    activity["details"] = report.meta.name;
    activity["state"] = state_line(report);
    Json assets = Json::object();
    assets["large_text"] = report.meta.name;
    if (auto poster = home::poster_url(report.meta)) assets["large_image"] = *poster;
    activity["assets"] = std::move(assets);
    // Start is the moment playback would have begun had it run without a break: at now 1,000,000
    // with position 60,000 and duration 300,000, start is 940,000 and end 1,240,000. While paused
    // these would drift, so they are left out.
    if (report.playing && report.durationMs > 0) {
        Json timestamps = Json::object();
        const std::int64_t start = now_ms - report.positionMs;
        timestamps["start"] = start;
        timestamps["end"] = start + report.durationMs;
        activity["timestamps"] = std::move(timestamps);
    }
    return activity;
}

Json build_activity(const play::PlaybackReport& report) {
    return build_activity(report, wall_ms());
}

void refresh_presence(Playback& playback, store::PrefsStore& prefs) {
    bool on = false;
    std::optional<Json> activity;
    playback.slot.with([&](const std::optional<play::PlaybackReport>& report) {
        on = player::player_settings::get_setting(prefs, "discord") == Json(true);
        if (on && report) activity = build_activity(*report);
    });
    // With the setting on but no report, neither branch runs and the presence stays untouched.
    if (activity)
        playback.presence->show(std::move(*activity));
    else if (!on)
        playback.presence->clear();
}

} // namespace vt::playback::discord
