#include "subtitles/timing.h"

#include "subtitles/correlate.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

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
constexpr int kBridge = 30; // frames: a shorter gap between two runs of speech is closed
constexpr int kEdge = 20;   // frames: half the width of the bump laid on a start or an end
constexpr std::size_t kMinRound = kMinCues; // lines a repeating round has at least
constexpr double kRepeatTolerance = 0.02;   // seconds

// The shift in seconds by which the cue list repeats itself, when it is a round of at least
// kMinRound lines said again and again (each line as long and its pause as long as the same
// line's a round before), or 0. Lags a round apart fit the speech alike and put the same lines
// on the same words, so they are one answer, not rivals. A list that repeats every few lines is
// speech at a rhythm that no lag tells apart, and stays refused.
double round_shift(std::vector<CueSpan> cues) {
    std::sort(cues.begin(), cues.end(),
              [](const CueSpan& a, const CueSpan& b) { return a.start < b.start; });
    const std::size_t n = cues.size();
    for (std::size_t j = 1; 2 * j <= n; ++j) {
        const double shift = cues[j].start - cues[0].start;
        bool repeats = true;
        for (std::size_t k = 0; repeats && k + j < n; ++k)
            repeats = std::abs(cues[k + j].start - cues[k].start - shift) < kRepeatTolerance &&
                      std::abs((cues[k + j].end - cues[k + j].start) -
                               (cues[k].end - cues[k].start)) < kRepeatTolerance;
        if (repeats) return j >= kMinRound ? shift : 0.0;
    }
    return 0.0;
}

// Where speech starts and stops, as bumps (+ at a start, - at an end) of kEdge frames either
// side, over a 0/1 curve whose gaps under kBridge are closed first. Matching these as well as
// the curves themselves tells apart lags that overlap speech with cues about as much: lines at
// a steady rhythm, whose best lag has rivals one line away, differ in where lines begin and end.
std::vector<float> edges(const std::vector<float>& curve) {
    const std::size_t n = curve.size();
    std::vector<float> out(n, 0.0f);
    const auto bump = [&](std::size_t at, float sign) {
        const std::size_t from = at > std::size_t(kEdge) ? at - std::size_t(kEdge) : 0;
        const std::size_t to = std::min(n, at + std::size_t(kEdge) + 1);
        for (std::size_t i = from; i < to; ++i) {
            const auto distance = double(i > at ? i - at : at - i);
            out[i] += sign * float(1.0 - distance / (kEdge + 1));
        }
    };
    // The runs of speech, [begin, end), those apart by less than a pause joined into one.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < n;) {
        if (curve[i] == 0.0f) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && curve[end] != 0.0f)
            ++end;
        if (!runs.empty() && i - runs.back().second < std::size_t(kBridge))
            runs.back().second = end;
        else
            runs.emplace_back(i, end);
        i = end;
    }
    // A run cut by the curve's own ends has no start or end there.
    for (const auto& [begin, end] : runs) {
        if (begin > 0) bump(begin, 1.0f);
        if (end < n) bump(end, -1.0f);
    }
    return out;
}

double energy(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v)
        sum += double(x) * double(x);
    return sum;
}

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
    std::vector<float> edges; // of the profile
    double edge_norm = 0;
    CoarsePass pass;
    std::unique_ptr<Correlator> correlator; // FFT pass on a stretch long enough to match
    std::unique_ptr<Correlator> edge_correlator;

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
    float edge_score(const std::vector<float>& curve_edges, int lag) const {
        const std::size_t from = std::size_t(kReach - lag);
        double sum = 0;
        for (std::size_t i = 0; i < edges.size(); ++i)
            sum += double(curve_edges[from + i] * edges[i]);
        return float(sum);
    }
    // The two scores as parts of what each gives when the cues match the speech exactly, so
    // that neither outweighs the other whatever the stretch's length.
    double combined(float score, float edge) const {
        return double(score) / centred_norm + (edge_norm > 0 ? double(edge) / edge_norm : 0.0);
    }
};

StretchSearch::StretchSearch(double start, std::vector<float> profile, CoarsePass pass)
    : s_(std::make_unique<State>()) {
    s_->start = start;
    s_->pass = pass;
    s_->edges = edges(profile);
    s_->edge_norm = energy(s_->edges);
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
    if (pass == CoarsePass::fft && s_->centred.size() >= kMinFrames) {
        s_->correlator = std::make_unique<Correlator>(s_->length(), s_->centred);
        s_->edge_correlator = std::make_unique<Correlator>(s_->length(), s_->edges);
    }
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
    if (!(s.centred_norm > 0)) return std::nullopt; // silence matches nothing
    const std::vector<float> curve_edges = edges(curve);
    const auto direct = [&](int lag) {
        return s.combined(s.score(curve, ones, lag), s.edge_score(curve_edges, lag));
    };

    // The coarse lags' scores, from the transforms or directly.
    std::vector<double> coarse(kCoarseLags);
    double tolerance = 0;
    if (s.correlator) {
        const auto sums = s.correlator->correlate(curve);
        const auto edge_sums = s.edge_correlator->correlate(curve_edges);
        for (int j = 0; j < kCoarseLags; ++j) {
            const std::size_t from = std::size_t(kReach - coarse_lag(j));
            const double mean = double(ones[from + m] - ones[from]) / double(m);
            coarse[std::size_t(j)] =
                s.combined(float(double(sums[from]) - mean * s.centred_sum), edge_sums[from]);
        }
        // Far above what single-precision transforms of these lengths stray by, so the lag the
        // direct sum puts first is always among those scored again.
        tolerance = 1e-3 * std::sqrt(double(ones[length]) / s.centred_norm) +
                    (s.edge_norm > 0 ? 1e-3 * std::sqrt(energy(curve_edges) / s.edge_norm) : 0) +
                    1e-6;
    } else {
        for (int j = 0; j < kCoarseLags; ++j)
            coarse[std::size_t(j)] = direct(coarse_lag(j));
    }
    // The first of the coarse order among the lags that pass, by the direct sum's score; the
    // smaller lag first among equals.
    const auto first_in_order = [&](auto passes) -> std::optional<std::pair<int, double>> {
        std::optional<double> top;
        for (int j = 0; j < kCoarseLags; ++j)
            if (passes(coarse_lag(j)) && (!top || coarse[std::size_t(j)] > *top))
                top = coarse[std::size_t(j)];
        if (!top) return std::nullopt;
        std::optional<std::pair<int, double>> best;
        for (int j = 0; j < kCoarseLags; ++j) {
            const int lag = coarse_lag(j);
            if (!passes(lag) || coarse[std::size_t(j)] < *top - tolerance) continue;
            const double score = s.correlator ? direct(lag) : coarse[std::size_t(j)];
            if (!best || score > best->second) best = {lag, score};
        }
        return best;
    };

    // The best lag within kFine of around.
    const auto fine = [&](int around) {
        std::pair<int, double> out{around, 0.0};
        bool scored = false;
        for (int lag = std::max(-kReach, around - kFine); lag <= std::min(kReach, around + kFine);
             ++lag) {
            const double score = direct(lag);
            if (!scored || score >= out.second) {
                out = {lag, score};
                scored = true;
            }
        }
        return out;
    };
    int best_lag = 0;
    double best = 0;
    std::tie(best_lag, best) = fine(first_in_order([](int) { return true; })->first);
    // Of a repeating round's equal lags, the one nearest no change, and none of them a rival.
    const double round_frames = round_shift(cues) / kFrame; // frames; 0: the lines don't repeat
    if (round_frames > 0) {
        const double nearest = best_lag - std::round(best_lag / round_frames) * round_frames;
        if (std::abs(nearest - best_lag) > kFine)
            std::tie(best_lag, best) = fine(int(std::lround(nearest)));
    }
    const auto same_fit = [&](int lag) {
        if (!(round_frames > 0)) return false;
        const double apart = double(lag - best_lag);
        const double rounds = std::round(apart / round_frames);
        return rounds != 0 && std::abs(apart - rounds * round_frames) <= kRival;
    };
    const auto rival = first_in_order(
        [&](int lag) { return std::abs(lag - best_lag) > kRival && !same_fit(lag); });
    const double rival_score = rival ? rival->second : 0.0;
    if (!(best > 0)) return std::nullopt;
    return StretchMatch{best_lag * kFrame, rival_score > 0 ? best / rival_score : 10.0, best};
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
        // A stretch with nothing to match (silence, music, no lines near it) tells nothing and
        // is left out; the others decide.
        std::vector<StretchMatch> matches;
        for (const auto& m : factor.matches)
            if (m) matches.push_back(*m);
        if (matches.empty()) continue;
        const double needed = matches.size() == 1 ? 1.5 : 1.12;
        double low = matches[0].offset, high = low, clarity = matches[0].clarity;
        double weighted = 0, weights = 0, score = 0;
        for (const auto& m : matches) {
            low = std::min(low, m.offset);
            high = std::max(high, m.offset);
            clarity = std::min(clarity, m.clarity);
            weighted += m.offset * m.clarity;
            weights += m.clarity;
            score += m.score;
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
