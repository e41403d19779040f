// What played, kept in "prefs.json": the link cache ("link_cache": video id → the link with its
// title, headers, binge group and time, for a quick restart within three hours; shared by every
// profile) and the last-used source ("last_source": "<profile>/<title id>" → the PlaySource keys
// with videoId and time, which the next stream list offers again).
//
// Both are objects whose keys keep the order they were first stored in; a removal moves the last
// entry into the gap (store::remove_pref_key). Every read and change is one hold of the
// preferences lock, and every change ends in the preferences save. Times are milliseconds since
// 1970 (wall_ms unless a test passes its own).
#pragma once

#include "runtime/json.h"
#include "runtime/wall_clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::store {
struct PrefsStore;
}

namespace vt::streams::play {

inline constexpr std::size_t kMaxCachedLinks = 60;
inline constexpr std::int64_t kCachedLinkLifeMs = 10'800'000; // three hours
inline constexpr std::size_t kMaxLastSources = 300;

// A stream of the built-in torrent engine: longer than 16 bytes, begins "http://127.0.0.1:" and
// holds "/torrents/". Such a link dies with the engine, so it is never cached.
bool is_local_stream_url(std::string_view url);

// Stores the playing answer's url, title, headers and bingeGroup under the video id. Only an
// answer whose "ok" is JSON true counts, and never a local torrent stream. Entries aged three
// hours or more go first, then the oldest while more than 60 remain.
void remember_link(store::PrefsStore& prefs, const std::string& video_id, const Json& answer,
                   std::int64_t now = wall_ms());

// Stores the playing answer's "source" object with videoId and at under "<profile>/<title id>";
// the oldest go while more than 300 remain. Nothing without a title id or a source object.
void remember_source(store::PrefsStore& prefs, const std::string& title_id,
                     const std::string& video_id, const Json& answer, std::int64_t now = wall_ms());

// Removes the video's cached link; looks it up and removes it under one hold of the lock, and
// saves only when there was one. True when an entry went.
bool forget_cached_link(store::PrefsStore& prefs, const std::string& video_id);

// Copies of one entry, or nothing; they change nothing.
std::optional<Json> link_cache_entry(store::PrefsStore& prefs, const std::string& key);
std::optional<Json> last_source_entry(store::PrefsStore& prefs, const std::string& key);

} // namespace vt::streams::play
