// rank_streams of 5,000 streams for one episode (the corpus names spread over 10 add-ons),
// against the floor: every pattern that the parse and the match level use, searched once over
// each of the 5,000 stream texts with bare PCRE2-JIT calls.
#include "streams/ranking.h"
#include "streams/pattern_texts.h"

#include "streams/release_corpus.h"

// Must stand before pcre2.h: it maps the unsuffixed pcre2_ names to the 8-bit library, which takes
// the char texts searched here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

using namespace vt;
using namespace vt::streams;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStreams = 5000;
constexpr int kAddons = 10;
// Odd, so that the median is a real middle value: index 21 / 2 = 10 has ten times on either side.
constexpr int kRuns = 21;

double median_ms(const std::function<void()>& fn) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        auto t = Clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Every second stream a direct link; the others torrents with a cached, unknown or uncached mark.
std::vector<ranking::AddonAnswer> answers(const std::vector<std::string>& corpus) {
    std::vector<ranking::AddonAnswer> out(kAddons);
    for (int a = 0; a < kAddons; ++a)
        out[a].addonName = fmt::format("Addon {}", a);
    // kAddons is even, so i % kAddons keeps the parity of i: add-ons 0, 2, 4, 6 and 8 hold only
    // direct links, the odd ones only torrents, 500 streams each. The corpus repeats as often as
    // needed and must not be empty, or the modulo divides by zero.
    for (int i = 0; i < kStreams; ++i) {
        auto s = test::stream_from_text(corpus[i % corpus.size()]);
        if (i % 2 == 0) {
            s.url = fmt::format("https://cdn.example/{}", i);
        } else {
            // Zero-padded to 40 hex digits, the length of a SHA-1 info hash, and distinct for each
            // i: 255 gives 38 zeros and "ff".
            s.infoHash = fmt::format("{:040x}", i);
            // Only odd i get here: 3 is marked cached, 1 unknown, 5 uncached.
            std::optional<bool> cached = i % 3 == 0   ? std::optional(true)
                                         : i % 3 == 1 ? std::nullopt
                                                      : std::optional(false);
            s.debrid = media::DebridMark{cached, "Real-Debrid", "RD"};
        }
        // 7 shares no factor with 10, so each add-on has streams in all seven groups.
        s.behaviorHints = Json{{"bingeGroup", fmt::format("group-{}", i % 7)}};
        out[i % kAddons].streams.push_back(std::move(s));
    }
    return out;
}

struct BarePattern {
    pcre2_code* code;
};

std::vector<BarePattern> floor_patterns() {
    using namespace ranking::pattern_texts;
    std::vector<const char*> texts = {
        kSeasonEpisode, kCrossForm, kEpisodeNumber, kYear,  kSize, kEnglish,     kOtherLanguages,
        kFlag,          kHdr,       kDolbyVision,   kRemux, kAv1,  kDownloadTag, kEnglishAudio};
    for (const auto& r : kResolutions)
        texts.push_back(r.pattern);
    std::vector<BarePattern> out;
    for (const char* t : texts) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // PCRE2_UTF reads pattern and text as UTF-8; PCRE2_UCP makes classes such as \w and \d
        // follow Unicode properties.
        pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t), PCRE2_ZERO_TERMINATED,
                                      PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
        // pcre2_jit_match runs only the machine code made here; the complete mode is the one for
        // full, not partial, matches.
        pcre2_jit_compile(c, PCRE2_JIT_COMPLETE);
        out.push_back({c});
    }
    return out;
}

} // namespace

int main() {
    auto corpus = test::corpus_texts(VT_STREAMS_NAMES);
    auto input = answers(corpus);
    media::MetaPreview title;
    title.id = "tt0000001";
    title.name = "The Long Way";
    title.releaseInfo = Json("2021–");
    auto wanted = ranking::wanted_video(title, "tt0000001:1:2");
    play::QualityFilter filter;
    filter.maxQuality = 1080;

    std::size_t kept = 0;
    double ranking_ms =
        median_ms([&] { kept = ranking::rank_streams(input, filter, wanted, false).size(); });

    // Built outside the timed part, so the floor is charged for searching alone.
    std::vector<std::string> texts;
    for (const auto& a : input)
        for (const auto& s : a.streams)
            texts.push_back(ranking::stream_text(s));
    auto bare = floor_patterns();
    pcre2_match_data* md = pcre2_match_data_create(16, nullptr);
    std::size_t hits = 0;
    // pcre2_jit_match skips the checks pcre2_match makes, the UTF-8 one among them, so the texts
    // must already be valid. hits adds up over all 21 runs, while kept holds the last run's count.
    double floor_ms = median_ms([&] {
        for (const auto& t : texts)
            for (const auto& p : bare)
                hits += pcre2_jit_match(p.code, reinterpret_cast<PCRE2_SPTR>(t.data()), t.size(), 0,
                                        0, md, nullptr) > 0;
    });

    fmt::print("rank_streams, {} streams over {} add-ons: {:.2f} ms ({} candidates)\n", kStreams,
               kAddons, ranking_ms, kept);
    fmt::print("floor, {} patterns searched once over each text: {:.2f} ms\n", bare.size(),
               floor_ms);
    fmt::print("ratio: {:.2f} (target 1.5 or less)\n", ranking_ms / floor_ms);
    pcre2_match_data_free(md);
    return hits == 0; // keeps the floor's searches from being optimised away
}
