// Release-name parsing: what a stream's texts say about its size, resolution, language and
// tags, the words of a text, and its episode and year claims.
#include "streams/traits.h"
#include "tree_path.h"

#include "runtime/regex.h"
#include "streams/pattern_texts.h"
#include "streams/text.h"

#include "release_corpus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

using namespace vt;
using namespace vt::streams;
using ranking::StreamTraits;

namespace {

// The name is the sole text here, so whatever the parser finds must have come from it.
addons::Stream named(std::string text) {
    addons::Stream s;
    s.name = std::move(text);
    return s;
}

addons::Stream with_hints(std::string text, Json hints) {
    auto s = named(std::move(text));
    s.behaviorHints = std::move(hints);
    return s;
}

} // namespace

TEST(StreamText, JoinsThePresentTextsWithSpaces) {
    addons::Stream s;
    EXPECT_EQ(ranking::stream_text(s), "");
    s.name = "Torrentio\n4k";
    s.description = "desc";
    // A filename that is a number is joined as its digits, so 42 adds "42" to the text.
    s.behaviorHints = Json{{"filename", 42}};
    EXPECT_EQ(ranking::stream_text(s), "Torrentio\n4k desc 42");
    s.title = "T";
    // A blank filename adds nothing, not even a separating space. The title goes between name and
    // description, whatever order the fields were set in.
    s.behaviorHints = Json{{"filename", "  "}};
    EXPECT_EQ(ranking::stream_text(s), "Torrentio\n4k T desc");
}

TEST(StreamText, EmptyTextGivesDefaults) {
    StreamTraits t = ranking::parse_stream(addons::Stream{});
    EXPECT_EQ(t, StreamTraits{});
    // With no text at all the language is 2, the same value that English alone gets in the
    // language table.
    EXPECT_EQ(t.language, 2u);
    // The helper sets an empty name, and the reset makes it absent altogether, so the size can
    // come from the hint alone.
    auto sized = with_hints("", Json{{"videoSize", 1500000000}});
    sized.name.reset();
    EXPECT_EQ(ranking::parse_stream(sized).size, 1500000000);
}

// Size is read from the videoSize hint first and from the text when the hint is missing or not a
// whole number. The table covers both sources and the fall back between them.
TEST(Traits, Sizes) {
    struct Case {
        std::string text;
        Json hints;
        std::optional<std::int64_t> size;
    };
    // 99999999999 TB is about 1e23 bytes, beyond what 64 signed bits hold, so the result stops at
    // this limit instead of overflowing.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Units are decimal even when spelled MiB or gib, and a comma works as the decimal point. 2.01
    // GB gives 2009999999 because 2.01 has no exact binary form and the product is cut, not
    // rounded. A hint may carry a sign, but a fraction, an exponent, a leading space or too many
    // digits make it unreadable; then "8 GB" in the text gives 8000000000.
    const Case cases[] = {
        {"1,5 GB", nullptr, 1500000000},
        {"700 MiB", nullptr, 700000000},
        {"2.3 TB", nullptr, 2300000000000},
        {"4GB", nullptr, 4000000000},
        {"2 GB then 8 GB", nullptr, 2000000000},
        {"2.01 GB", nullptr, 2009999999},
        {"1.5 gib", nullptr, 1500000000},
        {"99999999999 TB", nullptr, max},
        {"12 KB", nullptr, std::nullopt},
        {"5GBx", nullptr, std::nullopt},
        {"\xD9\xA3 GB", nullptr, std::nullopt}, // an Arabic-Indic digit matches but does not read
        {"8 GB", Json{{"videoSize", 1500000000}}, 1500000000}, // the hint wins
        {"8 GB", Json{{"videoSize", "-12"}}, -12},
        {"8 GB", Json{{"videoSize", "+12"}}, 12},
        {"8 GB", Json{{"videoSize", 1500000000.5}}, 8000000000},
        {"8 GB", Json{{"videoSize", "1.5e9"}}, 8000000000},
        {"8 GB", Json{{"videoSize", "99999999999999999999"}}, 8000000000},
        {"", Json{{"videoSize", " 12"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Null stands for a stream without hints, which is kept apart from one whose hint cannot
        // be read.
        auto s = c.hints.is_null() ? named(c.text) : with_hints(c.text, c.hints);
        EXPECT_EQ(ranking::parse_stream(s).size, c.size) << c.text << " " << c.hints.dump();
    }
}

TEST(Traits, Resolutions) {
    // The highest resolution named wins, not the first: "1080p upscaled to 2160p" is 2160. A
    // number must stand alone, so 1080 inside "10800p" and 720 inside "x720p" do not count, while
    // the p after 1080 or 720 may be left out.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"Movie.2160p.DV.HDR10.REMUX", 2160},
        {"4K", 2160},
        {"UHD", 2160},
        {"1440p", 1440},
        {"FHD", 1080},
        {"1080", 1080},
        {"720", 720},
        {"576p", 576},
        {"SD", 480},
        {"480p", 480},
        {"360p", 360},
        {"1080p upscaled to 2160p", 2160},
        {"10800p", std::nullopt},
        {"x720p", std::nullopt},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(ranking::parse_stream(named(text)).resolution, want) << text;
}

TEST(Traits, Languages) {
    // 2 stands for English alone or no language named, 1 for English beside another language, and
    // 0 for other languages or MULTi without English. A flag is two regional indicator characters
    // of four bytes, so two flags with no space between them must still be split into the right
    // pairs.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"ITA ENG", 1},
        {"ITA", 0},
        {"MULTi", 0},
        {"Movie 1080p", 2},
        {"\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7", 2},                                  // 🇬🇧
        {"\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", 2},                                  // 🇺🇸
        {"\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7 \xF0\x9F\x87\xAE\xF0\x9F\x87\xB9", 1}, // 🇬🇧 🇮🇹
        {"\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9", 0},                                  // 🇮🇹
        {"English \xF0\x9F\x87\xAE\xF0\x9F\x87\xB9", 1},
        {"\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9",
         1}, // two flags, no space
        {"english", 2},
        {"engl", 2},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(ranking::parse_stream(named(text)).language, want) << text;
}

TEST(Traits, Tags) {
    auto t = ranking::parse_stream(named("Movie.2160p.DV.HDR10.REMUX"));
    EXPECT_TRUE(t.dolbyVision && t.hdr && t.remux && !t.av1);
    // The plus may be a sign or the word, in either case of letters, but another number after HDR,
    // as in HDR11, is no match.
    for (const char* hdr : {"HDR", "HDR10", "HDR10+", "hdr10plus"})
        EXPECT_TRUE(ranking::parse_stream(named(hdr)).hdr) << hdr;
    EXPECT_FALSE(ranking::parse_stream(named("HDR11")).hdr);
    EXPECT_TRUE(ranking::parse_stream(named("Dolby Vision")).dolbyVision);
    EXPECT_TRUE(ranking::parse_stream(named("DoVi")).dolbyVision);
    EXPECT_FALSE(ranking::parse_stream(named("DVD")).dolbyVision);
    EXPECT_TRUE(ranking::parse_stream(named("x.AV1.Opus")).av1);
    EXPECT_TRUE(ranking::parse_stream(named("av01")).av1);
    EXPECT_FALSE(ranking::parse_stream(named("AV1X")).av1);
}

TEST(Traits, Uncached) {
    // The tag matches in capitals or small letters, with or without the space before "download".
    // The plus form "[RD+]" does not count as uncached.
    EXPECT_TRUE(ranking::parse_stream(named("[RD download] Torrentio")).uncached);
    EXPECT_TRUE(ranking::parse_stream(named("[tb download]")).uncached);
    EXPECT_TRUE(ranking::parse_stream(named("[PMdownload]")).uncached);
    EXPECT_FALSE(ranking::parse_stream(named("[RD+] Torrentio")).uncached);
    auto marked = named("Torrentio");
    // The name carries no tag here, so the result rests on the mark alone. An unknown cached state
    // must not count as uncached; that takes an explicit false.
    for (auto [cached, want] : {std::pair{std::optional<bool>(false), true},
                                {std::optional<bool>(true), false},
                                {std::optional<bool>(), false}}) {
        marked.debrid = media::DebridMark{cached, "Real-Debrid", "RD"};
        EXPECT_EQ(ranking::parse_stream(marked).uncached, want);
    }
}

TEST(Traits, Dub) {
    EXPECT_TRUE(ranking::parse_stream(named("Dual Audio")).dub);
    EXPECT_TRUE(ranking::parse_stream(named("English Dubbed")).dub);
    EXPECT_TRUE(ranking::parse_stream(named("eng.audio ITA")).dub); // English named beside another
    // Dual audio counts by itself, but not when the languages named beside it, here Japanese and
    // Italian, leave English out.
    EXPECT_FALSE(ranking::parse_stream(named("JPN Dual Audio ITA")).dub);
    EXPECT_FALSE(ranking::parse_stream(named("Subbed")).dub);
}

TEST(Words, AreLowerCasedRunsOfLettersAndDigits) {
    using W = std::vector<std::string>;
    EXPECT_EQ(ranking::words("Star-Trail: The Long Way (2021)"),
              (W{"star", "trail", "the", "long", "way", "2021"}));
    EXPECT_EQ(ranking::words("  --  "), W{});
    // The literal is split before "BER" because B and E are hex digits and would otherwise be read
    // as part of the escape \x9C. The no-break space between the two words separates them like a
    // plain space.
    EXPECT_EQ(ranking::words("ÉTÉ\xC2\xA0\xC3\x9C"
                             "BER a.a"),
              (W{"été", "über", "a", "a"}));
    EXPECT_EQ(ranking::words("\xE1\xBA\x9E"), W{"\xC3\x9F"}); // ẞ lower-cases to ß
}

// The word scan splits exactly where the word-separator pattern matches.
TEST(Words, SplitWhereTheSeparatorPatternMatches) {
    // This test builds the expected words a second way, as the pieces between matches of the
    // separator pattern, so the scan and the pattern cannot drift apart unnoticed.
    auto separator = *regex::Pattern::compile(ranking::pattern_texts::kWordSeparator);
    auto texts = test::corpus_texts(vt::test::tree_path(VT_STREAMS_DATA "/names"));
    texts.push_back("a\xCC\x81"
                    "b \xE2\x85\xA7 \xD9\xA3x "
                    "\xE3\x80\x80\xE6\x97\xA5\xE6\x9C\xAC_x\xC2\xB2"); // mark, Ⅷ, ٣, CJK, ²
    for (const auto& t : texts) {
        // Lower-casing comes before the split because it can change a text's length in bytes, and
        // the match positions must index the same string that the pieces are cut from.
        std::string lowered = streams::text::lower(t);
        std::vector<std::string> by_pattern;
        std::size_t at = 0;
        auto subject = regex::Subject::of(lowered);
        separator.each(subject, [&](const regex::Match& m) {
            // at is the end of the previous match. A match that begins right there, as at the
            // start of "--a", leaves an empty piece, which is no word.
            if (m.begin() > at) by_pattern.emplace_back(lowered.substr(at, m.begin() - at));
            at = m.end();
            return true;
        });
        // The text after the last separator has no match to close it, so it is added here; a text
        // with no separator comes out whole.
        if (at < lowered.size()) by_pattern.emplace_back(lowered.substr(at));
        EXPECT_EQ(ranking::words(t), by_pattern) << t;
    }
}

TEST(EpisodeClaims, Pairs) {
    using P = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(ranking::episode_pairs("Show S01E02 1x03"), (P{{1, 2}, {1, 3}}));
    // Season and episode may be joined, dotted, spaced or written with an x, and leading zeros do
    // not matter: "S02 E0005" is episode 5.
    for (const char* text : {"S02E05", "s2.e5", "2x05", "S02 E0005"})
        EXPECT_EQ(ranking::episode_pairs(text), (P{{2, 5}})) << text;
    // The x form takes fewer digits than the E form: 005 is refused here although E0005 reads.
    EXPECT_EQ(ranking::episode_pairs("2x005"), P{});
    // A second episode glued to the first gives no pair at all, not the pair (1, 2).
    EXPECT_EQ(ranking::episode_pairs("S01E02E03"), P{});
    EXPECT_EQ(ranking::episode_pairs("1x02 S03E04"), (P{{3, 4}, {1, 2}})); // season forms first
    EXPECT_EQ(ranking::episode_pairs("S\xD9\xA1"
                                     "E2"),
              P{}); // a digit that does not read
}

TEST(EpisodeClaims, NumbersAndYears) {
    using N = std::vector<std::int32_t>;
    // A number counts after a spaced dash or an episode word. The 1080 in brackets has neither, so
    // 7 is the one result.
    EXPECT_EQ(ranking::episode_numbers("Title - 007 (1080p)"), N{7});
    EXPECT_EQ(ranking::episode_numbers("Ep.12"), N{12});
    EXPECT_EQ(ranking::episode_numbers("E 3"), N{3});
    EXPECT_EQ(ranking::episode_numbers("episode 4"), N{4});
    // Episode zero is a real claim and must differ from the empty list that means no claim.
    EXPECT_EQ(ranking::episode_numbers("Title - 0000"), N{0});
    EXPECT_EQ(ranking::episode_numbers("Title 12345"), N{});
    // Years come back in text order, unsorted. 2100 is out of range, and 19999 must not be cut to
    // 1999.
    EXPECT_EQ(ranking::years("Film 1999 2020 2100 19999 (2019)"), (N{1999, 2020, 2019}));
}

TEST(Traits, CorpusNamesReadAsTheirTags) {
    auto texts = test::corpus_texts(vt::test::tree_path(VT_STREAMS_DATA "/names"));
    // The checks below index names 0, 3 and 6, so the count has to hold before they run. They also
    // rest on the order of the corpus: a name put in ahead of these moves them to other places.
    ASSERT_GE(texts.size(), 50u);
    auto first = ranking::parse_stream(test::stream_from_text(texts[0]));
    EXPECT_EQ(first.resolution, 2160u);
    EXPECT_TRUE(first.dolbyVision && first.hdr);
    EXPECT_EQ(first.size, 8400000000);
    EXPECT_EQ(first.language, 2u);
    auto cached_tag = ranking::parse_stream(test::stream_from_text(texts[3]));
    EXPECT_TRUE(cached_tag.uncached);
    EXPECT_EQ(cached_tag.size, 6200000000);
    auto pack = ranking::parse_stream(test::stream_from_text(texts[6]));
    EXPECT_EQ(pack.size, 24500000000);
    EXPECT_EQ(pack.language, 1u);
    for (const auto& t : texts)
        (void)ranking::parse_stream(test::stream_from_text(t)); // every corpus name reads
}

// Long runs that make a backtracking engine go quadratic: each must finish promptly.
TEST(Traits, HostileMegabyteNamesFinishInBoundedTime) {
    const std::size_t mb = 1 << 20;
    // The names put long runs of digits, spaces or flag halves next to endings that almost match,
    // so a scan that starts again at each position would do about a million times a million steps.
    std::vector<std::string> names = {
        std::string(mb, '0'),
        "e" + std::string(mb, '0') + "x",
        " - " + std::string(mb, '0') + "a",
        std::string(mb, '1') + " G",
        std::string(mb, '1') + " xB", // the unit's last letter is there, the unit is not
        std::string(mb, '0') + " - x",
        std::string(mb / 2, ' ') + "1",
        [&] {
            std::string s;
            while (s.size() < mb)
                s += "1.1,";
            return s;
        }(),
        [&] {
            // This is the regional indicator that begins the Italian flag, repeated without its
            // partner: 262144 characters of four bytes that never make that flag.
            std::string s;
            while (s.size() < mb)
                s += "\xF0\x9F\x87\xAE";
            return s;
        }(),
        [&] {
            // A piece has 205 bytes, so the loop makes 5116 of them. The x right after the zeros
            // spoils the episode form late, after 200 digits have been read.
            std::string s;
            while (s.size() < mb)
                s += "s1e" + std::string(200, '0') + "x ";
            return s;
        }(),
    };
    for (const auto& n : names) {
        // One clock covers the five readers together, and it starts anew for the next name, so a
        // slow name cannot hide behind quick ones.
        auto start = std::chrono::steady_clock::now();
        auto s = named(n);
        (void)ranking::parse_stream(s);
        (void)ranking::episode_pairs(n);
        (void)ranking::episode_numbers(n);
        (void)ranking::years(n);
        (void)ranking::words(n);
        auto took = std::chrono::steady_clock::now() - start;
        // The message shows the first 12 bytes, since printing the whole name would put a megabyte
        // in the log.
        EXPECT_LT(took, std::chrono::seconds(2)) << n.substr(0, 12);
    }
}
