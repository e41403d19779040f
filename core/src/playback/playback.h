// The playback reports ("playback.update", "playback.stop") and their outside effects: the
// scrobbles, the Discord presence and the desktop's media controls.
#pragma once

#include "playback/media_session.h"
#include "playback/presence.h"
#include "playback/report.h"

#include <functional>
#include <memory>
#include <string_view>

namespace vt::store {
struct PrefsStore;
}

namespace vt::playback {

namespace trakt {
// (action "start" | "pause" | "stop", title type, video id, percent); returns at once.
using Scrobble = std::function<void(std::string_view action, std::string_view type,
                                    std::string_view video_id, double percent)>;
} // namespace trakt

// What the reports work on, for the life of the process. Each member is safe to use from any
// thread: the slot under its lock, the presence and the media session only queue.
struct Playback {
    explicit Playback(smtc::Opener open = smtc::MediaSession::default_opener())
        : media(std::move(open)) {}

    play::PlaybackSlot slot;
    trakt::Scrobble scrobble;
    std::unique_ptr<discord::Presence> presence;
    smtc::MediaSession media;
};

// The product's: the scrobbling services' entry (the start-up hands in Trakt's and SIMKL's), the
// IPC presence with the preferences' client id, and the desktop's media controls.
std::shared_ptr<Playback> open_playback(std::shared_ptr<store::PrefsStore> prefs,
                                        trakt::Scrobble scrobble);

namespace play {
// Keeps the report; when it tells something new (another video, another state, a jump of more
// than 30 s) it scrobbles, shows the Discord activity (with "discord" on) and the media controls.
void report_playback_update(Playback& playback, store::PrefsStore& prefs, PlaybackReport report);
// Empties the slot; when it held a report, scrobbles "stop" (the percent of the arguments when
// they carry a duration, else the report's), clears the media controls and the presence.
void report_playback_stop(Playback& playback, std::int64_t positionMs, std::int64_t durationMs);
} // namespace play

} // namespace vt::playback
