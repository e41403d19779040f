// The guide phase of a refresh: what the shown channels want of the guides (their guide ids,
// their name keys and the window), every distinct guide address fetched into its cache file and
// read off the runtime, one after another, and the readings merged (the first guide keeps an id
// or a key).
#pragma once

#include "livetv/state.h"
#include "livetv/xmltv.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::livetv {

// One guide address of a loaded source; an address several sources name comes once for each.
struct GuidePair {
    std::string source_id;
    std::string url;
};

inline constexpr std::int64_t kHourMs = 3'600'000;
inline constexpr std::int64_t kGuideAheadMs = 36 * kHourMs;

// The channels' guide ids and name keys, and the window: from now back max(6 h, the most
// catch-up days) to 36 h ahead.
GuideWanted guide_wanted(const std::vector<Channel>& channels, std::int64_t now);

struct GuidesRead {
    GuideMap programmes;
    NameMap names;
    // "Guide: {why}" when the first pair's guide failed.
    std::optional<std::string> error;
};

// Each distinct address of pairs through "{first source id}-guide-{12 hex}.xml" (force: fresh
// downloads) and the reader on the blocking pool. Only the first pair's failure is reported;
// the others go to the log, by host only.
awaitable<GuidesRead> read_guides(std::shared_ptr<LiveTvState> state, std::vector<GuidePair> pairs,
                                  GuideWanted wanted, bool force);

} // namespace vt::livetv
