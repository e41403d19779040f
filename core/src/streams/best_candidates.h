// The candidates of best play: every stream add-on asked at once, each for at most its own limit;
// ranked once all answered or the first phase ended, then again at each later answer until
// something ranks. Nothing is published; the queries never outlive the gathering.
#pragma once

#include "addons/lookup.h"
#include "streams/gathering.h"
#include "streams/play_services.h"
#include "streams/ranking.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vt::streams::play {

// What one stream add-on gave: its streams with their debrid marks after the cachedOnly filter
// (empty when the query failed), or none when it didn't answer within its limit.
struct AddonAnswer {
    std::string addonName;
    std::size_t position = 0; // in the selected add-ons, which keep the installed order
    std::optional<std::vector<addons::Stream>> streams;
    std::vector<ranking::StreamFacts> facts; // one a stream
};

struct BestCandidates {
    std::vector<ranking::RankedStream> ranked; // best first
    bool englishDubMode = false;
    bool torrentsOnly = false;           // only when nothing ranked
    bool unmatchedDirect = false;        // only when nothing ranked: direct links that didn't
                                         // match the title (another year in their names)
    std::vector<std::string> unanswered; // only when nothing ranked
};

// The answers ordered by position and ranked; torrentsOnly and unanswered are left unset.
BestCandidates rank_answers(const std::vector<AddonAnswer>& answers,
                            const media::MetaPreview& title, std::string_view video_id,
                            const QualityFilter& filter, bool torrent_direct = false);

// The names of the answers without streams, in the given order.
std::vector<std::string> unanswered_addons(const std::vector<AddonAnswer>& answers);

// Whether some answered stream is a torrent that would play with a debrid service: no usable
// url, a usable info hash, matching the video, and dubbed when English dubs are wanted.
bool torrents_found(const std::vector<AddonAnswer>& answers, bool english_dub);

// Whether some answered stream has a direct link the player could open.
bool direct_links_found(const std::vector<AddonAnswer>& answers);

// `loaded` is the profile's add-ons with their manifests; the title is completed already.
awaitable<BestCandidates> gather_best_candidates(Services services, BestLimits limits,
                                                 std::vector<addons::LoadedAddon> loaded,
                                                 media::MetaPreview title, std::string video_id,
                                                 QualityFilter filter, bool torrent_direct = false);

} // namespace vt::streams::play
