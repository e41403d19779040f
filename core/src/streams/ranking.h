// Which streams of the add-ons' answers are candidates for one title or episode, and in which
// order: no score, a lexicographic order after a size cap and the quality filter. Pure; any
// thread. `torrent_direct` is the player setting, read by the caller once per call.
#pragma once

#include "media/records.h"
#include "streams/quality.h"
#include "streams/traits.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vt::streams::ranking {

// Streams above this many bytes go only when nothing smaller is a candidate (not 5 GiB).
inline constexpr std::int64_t kSizeCap = 5'000'000'000;

struct WantedVideo {
    std::string name;
    std::optional<std::int32_t> year;
    std::optional<std::int32_t> season;
    std::optional<std::int32_t> episode;
    bool anime = false; // the video id carries an anime catalogue prefix
    bool operator==(const WantedVideo&) const = default;
};

// One add-on's answer: its display name and its streams in the order of its reply.
struct AddonAnswer {
    std::string addonName;
    std::vector<addons::Stream> streams;
};

struct RankedStream {
    StreamTraits traits;
    std::string addonName;
    addons::Stream stream;
    std::size_t index = 0; // in its add-on's answer
    std::int32_t matchLevel = 1;
    bool overSizeCap = false;
};

WantedVideo wanted_video(const media::MetaPreview& title, std::string_view video_id);

// What the ranking and the anime test read of one stream's texts against one wanted video.
// Worked out once when a stream arrives, it serves every later ranking of the same stream.
struct StreamFacts {
    StreamTraits traits;
    std::int32_t matchLevel = 1;
    bool animeText = false; // its title, description and file name name an anime group
    // What play::is_playable and the ranking read of its links, so that a view of many streams
    // never reads a stream again: a url that isn't blank; else an info hash that isn't blank
    // with a debrid mark whose cached isn't false (held), or without (engine only); and a mark
    // whose cached is true.
    bool link = false;
    bool heldTorrent = false;
    bool engineTorrent = false;
    bool cachedMark = false;
};
StreamFacts stream_facts(const addons::Stream& stream, const std::optional<WantedVideo>& wanted);

// play::is_playable of the stream the facts are of.
bool playable(const StreamFacts& facts, bool torrent_direct = false);

// One add-on's streams with their facts, side by side; borrowed for one call.
struct FactsAnswer {
    std::span<const addons::Stream> streams;
    std::span<const StreamFacts> facts;
};

// A ranked candidate by its place: the answer's index and the stream's index in it.
struct RankedPlace {
    std::size_t answer = 0;
    std::size_t index = 0;
    bool overSizeCap = false;
};

// 0 drops the stream, 1 is neutral, 2 a good match.
std::int32_t match_level(const addons::Stream& stream, const std::optional<WantedVideo>& wanted);

bool is_anime(const media::MetaPreview* title, std::string_view video_id,
              std::span<const addons::Stream> streams, bool torrent_direct = false);

std::vector<RankedStream> rank_streams(std::span<const AddonAnswer> answers,
                                       const play::QualityFilter& filter,
                                       const std::optional<WantedVideo>& wanted, bool anime,
                                       bool torrent_direct = false);

// The same two over facts worked out already: no text is read again and nothing is copied.
bool is_anime(const media::MetaPreview* title, std::string_view video_id,
              std::span<const FactsAnswer> answers, bool torrent_direct = false);
std::vector<RankedPlace> rank_places(std::span<const FactsAnswer> answers,
                                     const play::QualityFilter& filter, bool anime,
                                     bool torrent_direct = false);
// The first of rank_places, in one pass and without a list.
std::optional<RankedPlace> best_place(std::span<const FactsAnswer> answers,
                                      const play::QualityFilter& filter, bool anime,
                                      bool torrent_direct = false);

// less: a stands before b. The AV1 key counts only without hardware AV1 decoding.
std::weak_ordering compare_ranked(const RankedStream& a, const RankedStream& b, bool av1_hardware);
// Smallest first; an unknown size counts as the largest.
std::weak_ordering compare_over_cap(const RankedStream& a, const RankedStream& b);

} // namespace vt::streams::ranking
