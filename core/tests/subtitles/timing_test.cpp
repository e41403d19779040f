// The timing search on made-up speech: one stretch's best lag, its clarity and the cases with no
// match; the choice among the speed factors; the FFT pass against the direct sum.
#include "subtitles/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace vt::subsync {
namespace {

// Speech of 1 to 4 s with pauses of 0.5 to 3 s over frames frames (10 ms), from seed: the
// profile and the same spans as cues, shifted by shift seconds, starting at start.
struct Speech {
    std::vector<float> profile;
    std::vector<CueSpan> cues;
};

Speech speech(std::size_t frames, double start, double shift, unsigned seed = 7,
              double reach = 90) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> talk(100, 400), pause(50, 300);
    Speech s{std::vector<float>(frames, 0.0f), {}};
    // Cues before and after the stretch too, as far as the search reaches.
    for (long f = -long(reach * 100); f < long(frames) + long(reach * 100);) {
        f += pause(random);
        const long length = talk(random);
        for (long i = std::max(0L, f); i < std::min(long(frames), f + length); ++i)
            s.profile[std::size_t(i)] = 1.0f;
        s.cues.push_back({start + f * 0.01 + shift, start + (f + length) * 0.01 + shift});
        f += length;
    }
    return s;
}

TEST(SubtitleTiming, OneStretch) {
    for (CoarsePass pass : {CoarsePass::fft, CoarsePass::direct}) {
        const auto exact = speech(15000, 100, 0);
        auto m = align_stretch(exact.cues, 100, exact.profile, pass);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->offset, 0.0);
        EXPECT_GT(m->clarity, 1.5);
        // Cues 2.5 s early must be shown 2.5 s later; 4.8 s late, 4.8 s earlier.
        const auto early = speech(15000, 100, -2.5);
        m = align_stretch(early.cues, 100, early.profile, pass);
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->offset, 2.5, 1e-9);
        const auto late = speech(15000, 100, 4.8);
        m = align_stretch(late.cues, 100, late.profile, pass);
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->offset, -4.8, 1e-9);
    }
}

TEST(SubtitleTiming, NoMatch) {
    const auto s = speech(15000, 100, 0);
    // 8 seconds of audio.
    EXPECT_FALSE(
        align_stretch(s.cues, 100, std::vector<float>(s.profile.begin(), s.profile.begin() + 800)));
    EXPECT_TRUE(align_stretch(s.cues, 100,
                              std::vector<float>(s.profile.begin(), s.profile.begin() + 1000)));
    // Only 7 cue starts within 90 s either side of the stretch; 8 do.
    std::vector<CueSpan> seven(s.cues.begin(), s.cues.end());
    std::erase_if(seven, [](const CueSpan& c) { return c.start <= 10 || c.start >= 340; });
    seven.resize(7);
    EXPECT_FALSE(align_stretch(seven, 100, s.profile));
    auto eight = seven;
    eight.push_back({339.0, 339.5});
    EXPECT_TRUE(align_stretch(eight, 100, s.profile));
    auto outside = seven;
    outside.push_back({340.0, 341.0}); // the reach ends at 100 - 90 + 330 s: not strictly inside
    EXPECT_FALSE(align_stretch(outside, 100, s.profile));
    // No cues, and a silent stretch (no score above 0).
    EXPECT_FALSE(align_stretch({}, 100, s.profile));
    EXPECT_FALSE(align_stretch(s.cues, 100, std::vector<float>(15000, 0.0f)));
}

TEST(SubtitleTiming, RivalMakesTheClarity) {
    // The same 40 s of speech twice, 60 s apart, and cues for them once: two equal matches
    // more than 1 s apart, so the clarity is 1 or near it.
    auto s = speech(15000, 100, 0, 11, 0);
    std::vector<float> twice(15000, 0.0f);
    for (std::size_t i = 0; i < 4000; ++i)
        twice[i] = twice[i + 6000] = s.profile[i];
    std::vector<CueSpan> cues;
    for (const auto& c : s.cues)
        if (c.end < 100 + 40) cues.push_back(c);
    for (CoarsePass pass : {CoarsePass::fft, CoarsePass::direct}) {
        const auto m = align_stretch(cues, 100, twice, pass);
        ASSERT_TRUE(m);
        EXPECT_LT(m->clarity, 1.2);
        EXPECT_GE(m->clarity, 1.0);
    }
}

// A round of lines (1 to 4 s after pauses of 0.5 to 3 s, from seed) said again and again over
// the stretch and as far as the search reaches either side: the profile, and the cues shifted
// by shift seconds.
Speech rounds(std::size_t lines, double shift, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> talk(100, 400), pause(50, 300);
    std::vector<std::pair<int, int>> round;
    for (std::size_t i = 0; i < lines; ++i)
        round.emplace_back(pause(random), talk(random));
    Speech s{std::vector<float>(15000, 0.0f), {}};
    std::size_t k = 0;
    for (long f = -9000; f < 15000 + 9000; ++k) {
        const auto [gap, length] = round[k % lines];
        f += gap;
        for (long i = std::max(0L, f); i < std::min(15000L, f + length); ++i)
            s.profile[std::size_t(i)] = 1.0f;
        s.cues.push_back({100 + f * 0.01 + shift, 100 + (f + length) * 0.01 + shift});
        f += length;
    }
    return s;
}

// Lags a round apart fit alike: a round of many lines is one answer, the lag nearest no change,
// and its clarity comes from the lags between; a round of a few lines is a rhythm no lag tells
// apart.
TEST(SubtitleTiming, ARepeatingRound) {
    struct Case {
        std::size_t lines;
        double shift;
        std::optional<double> offset; // nothing: the clarity is 1 or near it
    };
    const Case cases[] = {
        {12, 3.0, -3.0},        {12, -4.0, 4.0},         {14, 0.0, 0.0},
        {3, 3.0, std::nullopt}, {2, -4.0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto s = rounds(c.lines, c.shift, 5);
        const double round = s.cues[c.lines].start - s.cues[0].start;
        for (CoarsePass pass : {CoarsePass::fft, CoarsePass::direct}) {
            const auto m = align_stretch(s.cues, 100, s.profile, pass);
            ASSERT_TRUE(m) << c.lines << " lines";
            if (c.offset) {
                ASSERT_LT(round, 90) << "a round apart must lie within the search's reach";
                EXPECT_NEAR(m->offset, *c.offset, 1e-9) << c.lines << " lines, " << c.shift;
                EXPECT_GT(m->clarity, 1.5) << c.lines << " lines, " << c.shift;
            } else {
                EXPECT_LT(m->clarity, 1.2) << c.lines << " lines, " << c.shift;
            }
        }
        if (!c.offset) EXPECT_FALSE(find_timing(s.cues, {{100, s.profile}})) << c.lines;
    }
    // Nearest no change even when the true shift is the farther one: 30 s off in a round of
    // under 60 s fits as well as a round the other way.
    const auto s = rounds(12, -30.0, 5);
    const double round = s.cues[12].start - s.cues[0].start;
    ASSERT_LT(round, 60);
    const auto m = align_stretch(s.cues, 100, s.profile);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->offset, 30.0 - round, 0.011);
}

FactorMatches tried(double speed, std::vector<std::optional<StretchMatch>> matches) {
    return {speed, std::move(matches)};
}

std::string reply(const std::vector<FactorMatches>& factors) {
    auto r = pick_timing(factors);
    return r ? r->dump() : r.error();
}

TEST(SubtitleTiming, ChoosingAmongTheFactors) {
    const double stretched = speed_factors[1];
    const std::string none = no_match;
    struct Case {
        const char* what;
        std::vector<FactorMatches> factors;
        std::string reply;
    };
    const Case cases[] = {
        {"clarity 1.4 with one stretch", {tried(1.0, {StretchMatch{1.0, 1.4, 50}})}, none},
        {"clarity 1.5 with one stretch",
         {tried(1.0, {StretchMatch{1.0, 1.5, 50}})},
         R"({"delay":1.0,"speed":1.0,"clarity":1.5})"},
        {"clarity 1.4 with two stretches",
         {tried(1.0, {StretchMatch{1.0, 1.4, 50}, StretchMatch{1.2, 2.8, 50}})},
         // (1.0 × 1.4 + 1.2 × 2.8) / 4.2
         R"({"delay":1.13,"speed":1.0,"clarity":1.4})"},
        {"clarity 1.1 with two stretches",
         {tried(1.0, {StretchMatch{1.0, 1.1, 50}, StretchMatch{1.0, 3, 50}})},
         none},
        {"a 0.5 s spread",
         {tried(1.0, {StretchMatch{1.0, 3, 50}, StretchMatch{1.5, 3, 50}})},
         none},
        {"a 0.4 s spread",
         {tried(1.0, {StretchMatch{-0.2, 3, 50}, StretchMatch{0.2, 3, 50}})},
         R"({"delay":0.0,"speed":1.0,"clarity":3.0})"},
        // A stretch with nothing to match is left out: the other alone needs 1.5.
        {"a stretch without a match",
         {tried(1.0, {StretchMatch{1.0, 3, 50}, std::nullopt})},
         R"({"delay":1.0,"speed":1.0,"clarity":3.0})"},
        {"a stretch without a match beside one of clarity 1.4",
         {tried(1.0, {StretchMatch{1.0, 1.4, 50}, std::nullopt})},
         none},
        {"no stretch with a match", {tried(1.0, {std::nullopt, std::nullopt})}, none},
        {"5 % better at 25/23.976: the unchanged speed",
         {tried(1.0, {StretchMatch{0.5, 3, 100}}), tried(stretched, {StretchMatch{-0.3, 4, 105}})},
         R"({"delay":0.5,"speed":1.0,"clarity":3.0})"},
        {"20 % better at 25/23.976: that speed",
         {tried(1.0, {StretchMatch{0.5, 3, 100}}), tried(stretched, {StretchMatch{-0.3, 4, 120}})},
         R"({"delay":-0.3,"speed":1.0427093760427095,"clarity":4.0})"},
        {"only another speed matches",
         {tried(1.0, {std::nullopt}), tried(0.96, {StretchMatch{2, 2, 10}})},
         R"({"delay":2.0,"speed":0.96,"clarity":2.0})"},
        {"equal scores: the later factor",
         {tried(1.0, {std::nullopt}), tried(0.999, {StretchMatch{1, 2, 10}}),
          tried(0.96, {StretchMatch{2, 2, 10}})},
         R"({"delay":2.0,"speed":0.96,"clarity":2.0})"},
        {"half a hundredth away from zero",
         {tried(1.0, {StretchMatch{-0.125, 2, 10}})},
         R"({"delay":-0.13,"speed":1.0,"clarity":2.0})"},
        {"nothing tried", {}, none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reply(c.factors), c.reply) << c.what;
}

TEST(SubtitleTiming, FindTiming) {
    const auto s = speech(15000, 100, 1.5);
    std::vector<CueSpan> nine(s.cues.begin(), s.cues.begin() + 9);
    EXPECT_EQ(find_timing(nine, {{100, s.profile}}).error(), too_few_lines);
    const auto r = find_timing(s.cues, {{100, s.profile}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["delay"], -1.5);
    EXPECT_EQ((*r)["speed"], 1.0);
    // Cues written for 23.976 frames a second of a 25 one: the factor found exactly.
    auto slow = s;
    for (auto& c : slow.cues)
        c = {(c.start - 1.5) / speed_factors[1], (c.end - 1.5) / speed_factors[1]};
    const auto stretched = find_timing(slow.cues, {{100, s.profile}});
    ASSERT_TRUE(stretched) << stretched.error();
    EXPECT_EQ((*stretched)["speed"], speed_factors[1]);
    EXPECT_NEAR((*stretched)["delay"].get<double>(), 0.0, 0.02);
    EXPECT_EQ(find_timing(slow.cues, {{100, s.profile}}, CoarsePass::direct)->dump(),
              stretched->dump());
}

} // namespace
} // namespace vt::subsync
