// What an entry's place in the progress list, the continue-watching row and the finished series
// read of it: a view of a WatchProgress's members, or of an entry kept without its card.
#pragma once

#include "media/records.h"

#include <cstdint>
#include <string_view>

namespace vt::library {

struct ProgressFacts {
    // Implicit, so that a WatchProgress is read wherever its facts are.
    ProgressFacts(const media::WatchProgress& p)
        : metaId(p.metaId), videoId(p.videoId), type(p.type), positionMs(p.positionMs),
          durationMs(p.durationMs), updated(p.updated), media(p.media.has_value()) {}
    ProgressFacts(std::string_view meta_id, std::string_view video_id, std::string_view kind,
                  std::int64_t position_ms, std::int64_t duration_ms, std::int64_t updated_ms,
                  bool card)
        : metaId(meta_id), videoId(video_id), type(kind), positionMs(position_ms),
          durationMs(duration_ms), updated(updated_ms), media(card) {}

    std::string_view metaId;
    std::string_view videoId;
    std::string_view type;
    std::int64_t positionMs;
    std::int64_t durationMs;
    std::int64_t updated;
    bool media; // the entry carries its card
};

} // namespace vt::library
