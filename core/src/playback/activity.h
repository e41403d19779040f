// The Discord "watching" activity of a playback report.
#pragma once

#include "playback/report.h"
#include "runtime/json.h"

#include <cstdint>

namespace vt::store {
struct PrefsStore;
}

namespace vt::playback {
struct Playback;
}

namespace vt::playback::discord {

// {type 3, details, state, assets {large_text, large_image?}, timestamps {start, end}?}; the
// timestamps only while playing a video of known duration, start = now_ms − position.
Json build_activity(const play::PlaybackReport& report, std::int64_t now_ms);
// The same at the system clock's now.
Json build_activity(const play::PlaybackReport& report);

// After "discord" changed: with it on, the current report's activity is shown (when something
// plays); with it off, a shown presence is taken away. Holds the slot lock while it reads the
// setting: the slot before the preferences.
void refresh_presence(Playback& playback, store::PrefsStore& prefs);

} // namespace vt::playback::discord
