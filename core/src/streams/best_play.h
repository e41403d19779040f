// "play.best" and "play.fallback": a title or an episode started without the stream list. A
// fresh cached link answers at once; otherwise the sources are gathered and ranked, and the top
// five are opened one after the other, with "playStatus" events, until one plays.
#pragma once

#include "runtime/async.h"
#include "runtime/wall_clock.h"
#include "streams/best_candidates.h"
#include "streams/play_services.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::store {
struct PrefsStore;
}

namespace vt::streams::play {

inline constexpr std::size_t kMaxAttempts = 5;
inline constexpr const char* kConnectingTorrent = "Connecting to the torrent…";
// "Connecting to the torrent… 3 peers found": the engine's wait, as its peers change.
std::string connecting_status(int peers);
inline constexpr const char* kGettingDebridLink = "Getting the link from your debrid service…";
inline constexpr const char* kNoneCached =
    "None of the top sources are cached on your debrid services. Try Play manually.";
// One deadline for the whole play, gathering and attempts together.
inline constexpr async::Duration kBestPlayDeadline = std::chrono::seconds(45);
inline constexpr const char* kOutOfTime =
    "No source started in time. Try again, or use Play manually.";
inline constexpr const char* kPlayStopped = "Play stopped.";

struct BestPlayRequest {
    std::int64_t token = 0; // labels the "playStatus" events only
    QualityFilter filter;
    std::string videoId;
    std::vector<std::string> exclude; // links that failed already and must not be answered
    media::MetaPreview meta;
    std::optional<std::string> bingeGroup; // of the episode that played before
};

// The video's cached link with "ok" and "cached" true, when it is at most three hours old at
// now; an older entry is left where it is.
std::optional<Json> cached_link_start(store::PrefsStore& prefs, const std::string& video_id,
                                      std::int64_t now = wall_ms());

// Removes the candidates whose url is one of the excluded texts, order kept.
void drop_excluded(std::vector<ranking::RankedStream>& candidates,
                   const std::vector<std::string>& exclude);

// (those of the binge group, the rest), each in input order; the groups compare byte for byte.
std::pair<std::vector<ranking::RankedStream>, std::vector<ranking::RankedStream>>
prefer_binge_group(std::vector<ranking::RankedStream> candidates, const std::string& group);

// What the attempt at `index` of this stream tells the user before it opens, if anything;
// `silent` names the debrid services that gave no answer earlier in the play.
std::optional<std::string> attempt_status(const addons::Stream& stream, std::size_t index,
                                          const std::string& silent = {});

// "<services> isn't answering. Try again, or use Play manually."
std::string silent_failure(const std::string& silent);

// Posts "playStatus" {token, text}.
void post_status(std::int64_t token, const std::string& text);

// Why nothing was tried, for an empty candidate list. Direct links that didn't match the title
// come first: the list has them, so the torrents aren't the reason.
std::string best_failure_message(bool english_dub, bool torrents_only,
                                 const std::vector<std::string>& unanswered,
                                 bool unmatched_direct = false);

// The whole request once the arguments are read: a PlayStart, or {ok: false, message}. A reply
// that plays is remembered as the video's link and the title's source. The play ends within
// kBestPlayDeadline, and at once when "streams.close" of its token comes (the user went back):
// its attempts are stopped and nothing they find later plays or is remembered.
awaitable<Json> play_best(Services services, PlayServices play, BestPlayRequest request);

} // namespace vt::streams::play
