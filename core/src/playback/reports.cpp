/*
 * Decides which outside effects a playback report has. Each update goes into the slot and to the
 * media controls, but only one that tells something new reaches the scrobbles and Discord. A stop
 * takes the report out of the slot, so a second stop finds none and does nothing. open_playback
 * sets the scrobble and the presence before it hands the object out, since the report functions
 * call both without checking.
 */
#include "playback/activity.h"
#include "playback/playback.h"
#include "player/settings.h"

#include <cstdint>

namespace vt::playback {

std::shared_ptr<Playback> open_playback(std::shared_ptr<store::PrefsStore> prefs,
                                        trakt::Scrobble scrobble) {
    auto playback = std::make_shared<Playback>();
    playback->scrobble = std::move(scrobble);
    // Calling an empty std::function throws, so a missing scrobble is replaced by one that does
    // nothing.
    if (!playback->scrobble) playback->scrobble = [](auto, auto, auto, double) {};
    // Held weakly, so the presence doesn't keep the preferences alive; once they are gone there is
    // no id and nothing is sent.
    std::weak_ptr<store::PrefsStore> weak = prefs;
    playback->presence = discord::ipc_presence([weak]() -> std::optional<std::string> {
        auto p = weak.lock();
        return p ? discord::client_id(*p) : std::nullopt;
    });
    return playback;
}

namespace play {
namespace {

constexpr std::uint64_t kSteadyMs = 30000;

// Compares with the report just before, not with the last one scrobbled: steps of 20 s don't add
// up to news, while a jump from 10000 to 45000 does. Exactly 30000 is still nothing new.
bool tells_nothing_new(const PlaybackReport& before, const PlaybackReport& now) {
    // The distance in unsigned arithmetic, which can't overflow at the ends of the range.
    const auto a = static_cast<std::uint64_t>(before.positionMs);
    const auto b = static_cast<std::uint64_t>(now.positionMs);
    const std::uint64_t moved = before.positionMs > now.positionMs ? a - b : b - a;
    return before.videoId == now.videoId && before.playing == now.playing && moved <= kSteadyMs;
}

} // namespace

void report_playback_update(Playback& playback, store::PrefsStore& prefs, PlaybackReport report) {
    // Passed as a copy, because the report is still needed below.
    auto previous = playback.slot.swap(report);
    // The desktop's controls follow every position: a seek of a few seconds is news to them.
    playback.media.update_media_session(media_info(report));
    if (previous) {
        if (tells_nothing_new(*previous, report)) return;
        // The replaced video is stopped before the new one starts, with its own last progress.
        if (previous->videoId != report.videoId)
            playback.scrobble("stop", previous->meta.type, previous->videoId,
                              progress_percent(previous->positionMs, previous->durationMs));
    }
    // With an unknown duration there is no percent to tell, so neither start nor pause is
    // scrobbled.
    if (report.durationMs > 0)
        playback.scrobble(report.playing ? "start" : "pause", report.meta.type, report.videoId,
                          progress_percent(report.positionMs, report.durationMs));
    if (player::player_settings::get_setting(prefs, "discord") == Json(true))
        playback.presence->show(discord::build_activity(report));
}

void report_playback_stop(Playback& playback, std::int64_t positionMs, std::int64_t durationMs) {
    auto taken = playback.slot.take();
    if (!taken) return;
    // 90000 of 100000 gives 90; with a duration of 0 the kept report's own numbers count.
    const double percent = durationMs > 0 ? progress_percent(positionMs, durationMs)
                                          : progress_percent(taken->positionMs, taken->durationMs);
    playback.scrobble("stop", taken->meta.type, taken->videoId, percent);
    playback.media.update_media_session(std::nullopt);
    // A presence never outlives its playback.
    playback.presence->clear();
}

} // namespace play
} // namespace vt::playback
