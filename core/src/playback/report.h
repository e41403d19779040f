// The playback report: what the interface's player last said it plays, the one slot that holds
// it, and what the desktop's media controls make of it.
#pragma once

#include "media/records.h"
#include "platform/media_controls.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vt::playback::play {

struct PlaybackReport {
    media::MetaPreview meta;
    std::string videoId;
    std::optional<std::string> episodeLabel; // none when absent or blank
    std::int64_t positionMs = 0;
    std::int64_t durationMs = 0; // 0 when unknown
    bool playing = false;
};

// The arguments of "playback.update" as a report: "missing meta", "meta without id", "missing
// videoId".
tl::expected<PlaybackReport, std::string> read_report(const Json& args);

// position ÷ duration × 100 clamped to 0…100; 0 without a duration.
double progress_percent(std::int64_t positionMs, std::int64_t durationMs);

// Title, the episode label (else the release info, else ""), the poster and the state.
platform::MediaInfo media_info(const PlaybackReport& report);

// The playback slot: the newest report, or none. Its lock is held for one swap, take or copy,
// and in with() while the caller reads a setting (so it comes before the preferences lock).
class PlaybackSlot {
  public:
    // Puts report in and gives back what was there.
    std::optional<PlaybackReport> swap(PlaybackReport report);
    // Empties the slot.
    std::optional<PlaybackReport> take();
    // f(the report or none), under the lock.
    template <class F> auto with(F f) {
        std::lock_guard guard(lock_);
        return f(static_cast<const std::optional<PlaybackReport>&>(report_));
    }

  private:
    std::mutex lock_;
    std::optional<PlaybackReport> report_; // guarded by lock_
};

} // namespace vt::playback::play
