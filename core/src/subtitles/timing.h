// The delay and speed that put a subtitle file's cues on the speech of the video: for each of
// seven playback-speed factors the cue curve is slid over every stretch's speech profile (90 s
// either way, coarse steps of 50 ms, then 10 ms around the best), and the best factor whose
// stretches all agree clearly is the answer. A lag is scored on how the cues overlap the speech
// and on how their starts and ends meet the speech's, so that lines at a steady rhythm, which
// overlap about as well one line off, still have one clear best lag. Lines that repeat as a
// round of many (the same lines, lengths and pauses again) fit alike a round apart: the lag
// nearest no change is taken and the others are no rivals.
#pragma once

#include "runtime/json.h"
#include "subtitles/audio.h"
#include "subtitles/cues.h"

#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vt::subsync {

inline constexpr const char* too_few_lines = "These subtitles have too few lines to sync.";
inline constexpr const char* no_match =
    "Couldn't match the subtitles to the speech. Use the timing button to set them by hand.";

// Tried in this order: unchanged, 25 / 23.976, 23.976 / 25, 1 / 0.999, 0.999, 25 / 24, 24 / 25.
inline constexpr double speed_factors[] = {1.0,   1.0427093760427095, 0.95904, 1.001001001001001,
                                           0.999, 1.0416666666666667, 0.96};

// The best fit of the cues to one stretch.
struct StretchMatch {
    double offset = 0;  // seconds; positive: the cues must be shown later
    double clarity = 0; // the best score over the best one more than 1 s away (10: none)
    double score = 0;
};

// How the 3601 coarse lags are scored: one FFT cross-correlation (the candidates it ranks on top
// then scored again directly, so the answers are the direct sum's), or the direct sum at every
// lag, which the tests compare against.
enum class CoarsePass { fft, direct };

// One stretch made ready for matching cue lists at any speed: its centred profile and, for the
// FFT pass, the profile's transform.
class StretchSearch {
  public:
    StretchSearch(double start, std::vector<float> profile, CoarsePass pass = CoarsePass::fft);
    ~StretchSearch();
    StretchSearch(StretchSearch&&) noexcept;
    // Nothing for a stretch under 10 s, fewer than 8 cue starts within its reach, or no score
    // above 0.
    std::optional<StretchMatch> match(const std::vector<CueSpan>& cues) const;

  private:
    struct State;
    std::unique_ptr<State> s_;
};

std::optional<StretchMatch> align_stretch(const std::vector<CueSpan>& cues, double start,
                                          const std::vector<float>& profile,
                                          CoarsePass pass = CoarsePass::fft);

// What one speed factor gave: a match or nothing for each stretch, in order.
struct FactorMatches {
    double speed = 1;
    std::vector<std::optional<StretchMatch>> matches;
};

// The reply {"delay", "speed", "clarity"} from the factors as tried, or the no-match text.
tl::expected<Json, std::string> pick_timing(std::span<const FactorMatches> tried);

// The reply for the cues on the readable stretches (at least one), or the failure text.
tl::expected<Json, std::string> find_timing(const std::vector<CueSpan>& cues,
                                            const std::vector<StretchProfile>& stretches,
                                            CoarsePass pass = CoarsePass::fft);

} // namespace vt::subsync
