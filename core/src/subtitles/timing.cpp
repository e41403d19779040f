#include "subtitles/timing.h"

#include "subtitles/correlate.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vt::subsync {
namespace {

constexpr double kFrame = 0.01; // seconds
constexpr int kReach = 9000;    // frames either way
constexpr int kCoarseStep = 5;  // frames
constexpr int kFine = 5;        // frames either side of the coarse best
constexpr int kRival = 100;     // frames: a rival lies further than this from the best
constexpr std::size_t kMinFrames = 1000;
constexpr std::size_t kMinCueStarts = 8;
constexpr std::size_t kMinCues = 10;
constexpr double kSpread = 0.4; // seconds
constexpr double kPreferUnchanged = 1.1;
constexpr int kCoarseLags = 2 * kReach / kCoarseStep + 1; // 3601

int coarse_lag(int j) {
    return -kReach + j * kCoarseStep;
}

// A frame index of the curve for a time, raised to 0 and cut at the curve's length.
std::size_t frame_at(double frames, std::size_t length) {
    if (!(frames > 0)) return 0;
    if (frames >= double(length)) return length;
    return std::size_t(frames);
}

} // namespace

struct StretchSearch::State {
    double start;
    std::vector<float> centred;
    double centred_sum = 0;
    double centred_norm = 0;
    CoarsePass pass;
    std::unique_ptr<Correlator> correlator; // FFT pass on a stretch long enough to match

    std::size_t length() const { return centred.size() + 2 * kReach; }

    // Lag L compares audio at t with the curve at t - L frames: the window from 9000 - L.
    float score(const std::vector<float>& curve, const std::vector<int>& ones, int lag) const {
        const std::size_t m = centred.size();
        const std::size_t from = std::size_t(kReach - lag);
        const float mean = float(ones[from + m] - ones[from]) / float(m);
        double sum = 0;
        for (std::size_t i = 0; i < m; ++i)
            sum += double((curve[from + i] - mean) * centred[i]);
        return float(sum);
    }
};

StretchSearch::StretchSearch(double start, std::vector<float> profile, CoarsePass pass)
    : s_(std::make_unique<State>()) {
    s_->start = start;
    s_->pass = pass;
    double total = 0;
    for (float v : profile)
        total += v;
    const float mean = profile.empty() ? 0.0f : float(total / double(profile.size()));
    for (float& v : profile) {
        v -= mean;
        s_->centred_sum += v;
        s_->centred_norm += double(v) * double(v);
    }
    s_->centred = std::move(profile);
    if (pass == CoarsePass::fft && s_->centred.size() >= kMinFrames)
        s_->correlator = std::make_unique<Correlator>(s_->length(), s_->centred);
}

StretchSearch::~StretchSearch() = default;
StretchSearch::StretchSearch(StretchSearch&&) noexcept = default;

std::optional<StretchMatch> StretchSearch::match(const std::vector<CueSpan>& cues) const {
    const State& s = *s_;
    const std::size_t m = s.centred.size();
    if (m < kMinFrames || cues.empty()) return std::nullopt;
    const std::size_t length = s.length();
    const double origin = s.start - kReach * kFrame;
    const double reach_end = origin + double(length) * kFrame;

    std::vector<float> curve(length, 0.0f);
    std::size_t starts = 0;
    for (const auto& cue : cues) {
        const std::size_t first = frame_at(std::floor((cue.start - origin) / kFrame), length);
        const std::size_t end = frame_at(std::ceil((cue.end - origin) / kFrame), length);
        if (first < end)
            std::fill(curve.begin() + std::ptrdiff_t(first), curve.begin() + std::ptrdiff_t(end),
                      1.0f);
        if (cue.start > origin && cue.start < reach_end) ++starts;
    }
    if (starts < kMinCueStarts) return std::nullopt;
    std::vector<int> ones(length + 1, 0);
    for (std::size_t i = 0; i < length; ++i)
        ones[i + 1] = ones[i] + (curve[i] != 0.0f ? 1 : 0);
    const auto direct = [&](int lag) { return s.score(curve, ones, lag); };

    // The coarse lags by score; an entry is (score, index), the smaller lag first among equals.
    std::vector<float> coarse(kCoarseLags);
    float tolerance = 0;
    if (s.correlator) {
        const auto sums = s.correlator->correlate(curve);
        for (int j = 0; j < kCoarseLags; ++j) {
            const std::size_t from = std::size_t(kReach - coarse_lag(j));
            const double mean = double(ones[from + m] - ones[from]) / double(m);
            coarse[std::size_t(j)] = float(double(sums[from]) - mean * s.centred_sum);
        }
        // Far above what single-precision transforms of these lengths stray by, so the lag the
        // direct sum puts first is always among those scored again.
        tolerance = float(1e-3 * std::sqrt(double(ones[length]) * s.centred_norm) + 1e-6);
    } else {
        for (int j = 0; j < kCoarseLags; ++j)
            coarse[std::size_t(j)] = direct(coarse_lag(j));
    }
    // The first of the coarse order among the lags that pass, by the direct sum's score.
    const auto first_in_order = [&](auto passes) -> std::optional<std::pair<int, float>> {
        std::optional<float> top;
        for (int j = 0; j < kCoarseLags; ++j)
            if (passes(coarse_lag(j)) && (!top || coarse[std::size_t(j)] > *top))
                top = coarse[std::size_t(j)];
        if (!top) return std::nullopt;
        std::optional<std::pair<int, float>> best;
        for (int j = 0; j < kCoarseLags; ++j) {
            const int lag = coarse_lag(j);
            if (!passes(lag) || coarse[std::size_t(j)] < *top - tolerance) continue;
            const float score = s.correlator ? direct(lag) : coarse[std::size_t(j)];
            if (!best || score > best->second) best = {lag, score};
        }
        return best;
    };

    const auto coarse_best = first_in_order([](int) { return true; });
    int best_lag = coarse_best->first;
    float best = 0;
    bool scored = false;
    for (int lag = std::max(-kReach, best_lag - kFine); lag <= std::min(kReach, best_lag + kFine);
         ++lag) {
        const float score = direct(lag);
        if (!scored || score >= best) {
            best = score;
            best_lag = lag;
            scored = true;
        }
    }
    const auto rival =
        first_in_order([best_lag](int lag) { return std::abs(lag - best_lag) > kRival; });
    const float rival_score = rival ? rival->second : 0.0f;
    if (!(best > 0)) return std::nullopt;
    return StretchMatch{best_lag * kFrame, rival_score > 0 ? double(best / rival_score) : 10.0,
                        double(best)};
}

std::optional<StretchMatch> align_stretch(const std::vector<CueSpan>& cues, double start,
                                          const std::vector<float>& profile, CoarsePass pass) {
    return StretchSearch(start, profile, pass).match(cues);
}

tl::expected<Json, std::string> pick_timing(std::span<const FactorMatches> tried) {
    struct Candidate {
        double speed, delay, clarity, score;
    };
    std::optional<Candidate> best, unchanged;
    for (const auto& factor : tried) {
        const auto& matches = factor.matches;
        if (matches.empty() || std::any_of(matches.begin(), matches.end(),
                                           [](const auto& m) { return !m.has_value(); }))
            continue;
        const double needed = matches.size() == 1 ? 1.5 : 1.12;
        double low = matches[0]->offset, high = low, clarity = matches[0]->clarity;
        double weighted = 0, weights = 0, score = 0;
        for (const auto& m : matches) {
            low = std::min(low, m->offset);
            high = std::max(high, m->offset);
            clarity = std::min(clarity, m->clarity);
            weighted += m->offset * m->clarity;
            weights += m->clarity;
            score += m->score;
        }
        // Offsets are whole frames, so 40 of them (0.4 s) must pass despite rounding.
        if (clarity < needed || high - low > kSpread + 1e-9) continue;
        const Candidate candidate{factor.speed, weighted / weights, clarity, score};
        if (!best || candidate.score >= best->score) best = candidate; // a later one wins a tie
        if (factor.speed == 1.0) unchanged = candidate;
    }
    if (!best) return tl::unexpected(std::string(no_match));
    const Candidate answer =
        unchanged && kPreferUnchanged * unchanged->score > best->score ? *unchanged : *best;
    return Json{{"delay", std::round(answer.delay * 100) / 100},
                {"speed", answer.speed},
                {"clarity", answer.clarity}};
}

tl::expected<Json, std::string> find_timing(const std::vector<CueSpan>& cues,
                                            const std::vector<StretchProfile>& stretches,
                                            CoarsePass pass) {
    if (cues.size() < kMinCues) return tl::unexpected(std::string(too_few_lines));
    std::vector<StretchSearch> searches;
    for (const auto& stretch : stretches)
        searches.emplace_back(stretch.start, stretch.profile, pass);
    std::vector<FactorMatches> tried;
    std::vector<CueSpan> scaled(cues.size());
    for (const double factor : speed_factors) {
        std::transform(cues.begin(), cues.end(), scaled.begin(), [factor](const CueSpan& c) {
            return CueSpan{c.start * factor, c.end * factor};
        });
        FactorMatches result{factor, {}};
        for (const auto& search : searches)
            result.matches.push_back(search.match(scaled));
        tried.push_back(std::move(result));
    }
    return pick_timing(tried);
}

} // namespace vt::subsync
