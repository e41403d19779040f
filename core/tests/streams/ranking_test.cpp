// Stream ranking: the wanted video, the match level, the anime test and the ranked order with
// its size cap and quality filter.
#include "streams/ranking.h"
#include "streams/rows.h"
#include "tree_path.h"

#include "release_corpus.h"

#include <gtest/gtest.h>

using namespace vt;
using namespace vt::streams;
using ranking::WantedVideo;

namespace {

// The link is built from s.name because the parameter has already been moved from. Having a link
// makes the stream playable without any debrid mark, so the tests can vary the name alone.
addons::Stream direct(std::string name) {
    addons::Stream s;
    s.name = std::move(name);
    s.url = "https://cdn.example/" + *s.name;
    return s;
}

// Fills the fields in the order name, year, season, episode, anime. The year stays empty, so a
// year in a release name is never compared with a wanted one.
WantedVideo episode(std::string name, std::optional<int> season, int ep, bool anime = false) {
    return WantedVideo{std::move(name), std::nullopt, season, ep, anime};
}

// No season and no episode is what makes the wanted video a film here; the year may be empty too.
WantedVideo film(std::string name, std::optional<int> year) {
    return WantedVideo{std::move(name), year, std::nullopt, std::nullopt, false};
}

// Reads the name without a check, so it suits only streams built with one.
std::vector<std::string> order(const std::vector<ranking::RankedStream>& ranked) {
    std::vector<std::string> out;
    for (const auto& r : ranked)
        out.push_back(*r.stream.name);
    return out;
}

// Puts the streams into a single add-on answer, so an index in the result is the position in the
// given list. Without a wanted video the match level is equal for all and the other keys decide.
std::vector<ranking::RankedStream> rank(std::vector<addons::Stream> streams,
                                        play::QualityFilter filter = {},
                                        std::optional<WantedVideo> wanted = std::nullopt,
                                        bool anime = false, bool torrent_direct = false) {
    std::vector<ranking::AddonAnswer> answers{{"Addon", std::move(streams)}};
    return ranking::rank_streams(answers, filter, wanted, anime, torrent_direct);
}

using Names = std::vector<std::string>;

} // namespace

TEST(WantedVideo, FromTitleAndVideoId) {
    media::MetaPreview title;
    title.name = "The Long Way";
    // Of a range of years the first is taken, so 2019–2023 gives 2019.
    title.releaseInfo = Json("2019–2023");
    EXPECT_EQ(ranking::wanted_video(title, "tt0000001:1:2"),
              (WantedVideo{"The Long Way", 2019, 1, 2, false}));
    // The year may also come as a number. A kitsu id has no season: its last piece is the episode
    // and its prefix alone sets anime.
    title.releaseInfo = Json(2020);
    EXPECT_EQ(ranking::wanted_video(title, "kitsu:100:5"),
              (WantedVideo{"The Long Way", 2020, std::nullopt, 5, true}));
    // Text without a year gives no year rather than a failure, and an id with no further pieces
    // gives neither season nor episode.
    title.releaseInfo = Json("n/a");
    EXPECT_EQ(ranking::wanted_video(title, "tt0000001"),
              (WantedVideo{"The Long Way", std::nullopt, std::nullopt, std::nullopt, false}));
    title.releaseInfo.reset();
    // A season that isn't a number is dropped by itself; the episode 2 after it is still read.
    EXPECT_EQ(ranking::wanted_video(title, "tt1:x:2"),
              (WantedVideo{"The Long Way", std::nullopt, std::nullopt, 2, false}));
    // The pieces are the same as in the first id, but with "t" in place of the "tt" id the 1 is no
    // longer read as a season, while the 2 stays the episode.
    EXPECT_EQ(ranking::wanted_video(title, "t:1:2").season, std::nullopt);
    EXPECT_EQ(ranking::wanted_video(title, "t:1:2").episode, 2);
    EXPECT_EQ(ranking::wanted_video(title, "a::").episode, std::nullopt); // an empty last piece
    // The prefix is enough for the anime flag, even with a single piece after it.
    EXPECT_TRUE(ranking::wanted_video(title, "anidb:1").anime);
}

TEST(MatchLevel, SeriesEpisode) {
    auto wanted = episode("The Long Way", 1, 2);
    // Level 2 is a match, 1 can't be told and 0 is ruled out. An explicit S01E03 rules the release
    // out, but a loose 05 beside a year only lowers it to 1, as such a number may mean something
    // else. A right S01E02 doesn't help when the title is another show's.
    const std::pair<const char*, int> cases[] = {
        {"The.Long.Way.S01E02.1080p", 2},
        {"The.Long.Way.S01E03", 0},
        {"Other.Show.S01E02", 0},
        {"The.Long.Way.Complete", 1},
        {"The Long Way 1x02", 2},
        {"The Long Way - 02", 2},
        {"The Long Way - 05 2021", 1}, // a number, the wrong one, beside a year
        {"Unrelated 2021", 0},         // a year, no number, no title
        {"The Long Way 2021", 1},      // a year with the title
    };
    for (auto [text, level] : cases)
        EXPECT_EQ(ranking::match_level(direct(text), wanted), level) << text;
    // With no wanted video nothing can be ruled out, so the level is 1 whatever the text.
    EXPECT_EQ(ranking::match_level(direct("anything"), std::nullopt), 1);
}

TEST(MatchLevel, AnimeEpisode) {
    // No season is wanted, since anime ids don't carry one. A wrong episode with the right title,
    // S02E03, is then only 1 and not 0 as for a series; without the title it drops to 0.
    auto wanted = episode("Long Way", std::nullopt, 7, true);
    EXPECT_EQ(ranking::match_level(direct("[Group] Long Way - 07 (1080p)"), wanted), 2);
    EXPECT_EQ(ranking::match_level(direct("Long Way S02E03"), wanted), 1);
    EXPECT_EQ(ranking::match_level(direct("Long Way S02E07"), wanted),
              2); // the episode of any season
    EXPECT_EQ(ranking::match_level(direct("Other S02E03"), wanted), 0);
}

TEST(MatchLevel, Film) {
    // A year may be off by one, so 2021 still matches 2020, while 2017 is three off and rules the
    // release out even with the title present. A near year without the title, as in the 2019 row,
    // stays at 1.
    auto wanted = film("Long Way", 2020);
    const std::pair<const char*, int> cases[] = {
        {"Long.Way.2021.2160p", 2},
        {"Long.Way.2017", 0},
        {"Long.Way.1080p", 1},
        {"Unrelated.Film.2019", 1},
    };
    for (auto [text, level] : cases)
        EXPECT_EQ(ranking::match_level(direct(text), wanted), level) << text;
    // With no wanted year the title decides. A release that shows a year but none of the title's
    // words is ruled out; one with no year either gives too little to rule it out.
    auto no_year = film("Long Way", std::nullopt);
    EXPECT_EQ(ranking::match_level(direct("Unrelated.Film.2019"), no_year), 0);
    EXPECT_EQ(ranking::match_level(direct("Unrelated.Film"), no_year), 1);
    EXPECT_EQ(ranking::match_level(direct("Way.2019"), no_year), 1); // one title word found
}

TEST(MatchLevel, TitleWords) {
    // Stop words, numbers and ordinals are left out, unless nothing else is left.
    auto the_100 = film("The 100", std::nullopt);
    // Leaving out "The" and "100" would empty the title, so here they count as words again.
    EXPECT_EQ(ranking::match_level(direct("The.100.2014"), the_100), 1);
    EXPECT_EQ(ranking::match_level(direct("100.2014"), the_100), 1); // «100» found
    // Neither "the" nor "100" is in the text, so the words that were put back can also rule a
    // release out.
    EXPECT_EQ(ranking::match_level(direct("Other.2014"), the_100), 0);
    // Only "Long" and "Way" are left to look for, and both are found. Counted over all six words
    // it would be two of six, about 33 %, and below the 60 % needed.
    auto ordinal = episode("The 2nd Long Season of Way", 1, 1);
    EXPECT_EQ(ranking::match_level(direct("Long.Way.S01E01"), ordinal), 2);
    // 60 %: three of five words is enough, two of five is not.
    auto five = episode("Alpha Beta Gamma Delta Epsilon", 1, 1);
    // Three of five is exactly 60 %, so the limit itself is enough. With two of five, 40 %, the
    // right S01E01 no longer helps and the level is 0.
    EXPECT_EQ(ranking::match_level(direct("Alpha.Beta.Gamma.S01E01"), five), 2);
    EXPECT_EQ(ranking::match_level(direct("Alpha.Beta.S01E01"), five), 0);
    // A name without words matches everything.
    EXPECT_EQ(ranking::match_level(direct("Whatever.S01E01"), episode("!!", 1, 1)), 2);
}

TEST(IsAnime, IdsGenresAndReleaseGroups) {
    media::MetaPreview title;
    title.id = "tt1";
    std::vector<addons::Stream> none;
    // There may be no title at all; the video id's prefix is enough by itself.
    EXPECT_TRUE(ranking::is_anime(nullptr, "mal:5:1", none));
    title.id = "kitsu:9";
    // The title's own id counts as well, even when the video id has a plain tt prefix.
    EXPECT_TRUE(ranking::is_anime(&title, "tt1:1:1", none));
    title.id = "tt1";
    // The genre is compared without regard to case.
    title.genres = std::vector<std::string>{"Drama", "ANIME"};
    EXPECT_TRUE(ranking::is_anime(&title, "tt1", none));

    std::vector<addons::Stream> streams;
    // Nine streams make the share easy to follow: one is about 11 %, two are about 22 %, and the
    // limit is a fifth.
    for (int i = 0; i < 9; ++i)
        streams.push_back(direct("[SubsPlease] in the name only"));
    title.genres = std::vector<std::string>{"Drama"};
    EXPECT_FALSE(ranking::is_anime(&title, "tt1", streams)); // the name is not read
    // The same group tag counts once it stands in the title, but one stream of nine is still too
    // few.
    streams[0].title = "[SubsPlease] Long Way - 07";
    EXPECT_FALSE(ranking::is_anime(&title, "tt1", streams)); // 1 of 9
    // A second kind of sign, found in the description, adds to the count: the two needn't be of
    // the same sort.
    streams[1].description = "Dual Audio";
    EXPECT_TRUE(ranking::is_anime(&title, "tt1", streams)); // 2 of 9 is a fifth
    // The genre Animation lowers what is needed to a single stream, so the second sign is taken
    // away again to show it.
    title.genres = std::vector<std::string>{"Animation"};
    streams[1].description.reset();
    EXPECT_TRUE(ranking::is_anime(&title, "tt1", streams)); // animation wants one
    // Removing the link makes the only stream with a sign unplayable. The other eight have none,
    // so even the lower limit isn't met.
    streams[0].url.reset();
    EXPECT_FALSE(ranking::is_anime(&title, "tt1", streams)); // unplayable streams don't count
    // With no streams there is nothing to count, and Animation alone doesn't make it anime.
    EXPECT_FALSE(ranking::is_anime(&title, "tt1", none));
}

TEST(RankStreams, NoWantedVideoKeepsEveryPlayableStream) {
    // Without a link or a mark the torrent is playable only when the last argument of rank is
    // true.
    auto torrent = direct("torrent 2160p");
    torrent.url.reset();
    torrent.infoHash = "abc";
    auto ranked = rank({direct("a 720p"), torrent, direct("b 1080p")});
    EXPECT_EQ(order(ranked), (Names{"b 1080p", "a 720p"}));
    // Level 1 is what a missing wanted video gives.
    EXPECT_EQ(ranked[0].matchLevel, 1);
    // The index is the position in the add-on's reply, counting the torrent that was left out;
    // numbering only the kept streams would give 1.
    EXPECT_EQ(ranked[0].index, 2u);
    EXPECT_EQ(ranked[0].addonName, "Addon");
    // The torrent is now ranked but still doesn't count as direct, and being direct is compared
    // before resolution, so 720p comes ahead of 2160p.
    EXPECT_EQ(order(rank({direct("a 720p"), torrent}, {}, std::nullopt, false, true)),
              (Names{"a 720p", "torrent 2160p"})); // with torrentDirect on: not direct
}

TEST(RankStreams, SizeCapComesBeforeTheQualityFilter) {
    // The cap lies at 5 GB: as long as some stream fits under it, those above are removed rather
    // than sorted last.
    EXPECT_EQ(order(rank({direct("a 4 GB"), direct("b 6 GB")})), Names{"a 4 GB"});
    // When no stream fits, none is removed. They are flagged instead and ordered from the
    // smallest, so the one nearest the cap comes first.
    auto over = rank({direct("b 8 GB"), direct("a 6 GB"), direct("c 5.1 GB")});
    EXPECT_EQ(order(over), (Names{"c 5.1 GB", "a 6 GB", "b 8 GB"}));
    for (const auto& r : over)
        EXPECT_TRUE(r.overSizeCap);
    // The 6 GB stream inside the filter is dropped; the 4 GB one outside it stays alone.
    play::QualityFilter f;
    // Were the filter applied first, the 4 GB stream at 2160p would be set behind and the 6 GB one
    // would decide the cap. The cap looks at all the streams, whatever their quality.
    f.maxQuality = 1080;
    EXPECT_EQ(order(rank({direct("in 1080p 6 GB"), direct("out 2160p 4 GB")}, f)),
              Names{"out 2160p 4 GB"});
    // An unknown size is never above the cap, and the exact cap is not above it.
    EXPECT_EQ(order(rank({direct("big 7 GB"), direct("unknown"), direct("cap 5 GB")})),
              (Names{"cap 5 GB", "unknown"}));
}

TEST(RankStreams, OutsideTheFilterComeLast) {
    play::QualityFilter f;
    f.maxQuality = 1080;
    // Higher resolution and English would put this stream first, so its last place can come only
    // from the filter.
    auto best_outside = direct("x 2160p ENG");
    auto ranked = rank({best_outside, direct("y 1080p ITA"), direct("z 720p ITA")}, f);
    EXPECT_EQ(order(ranked), (Names{"y 1080p ITA", "z 720p ITA", "x 2160p ENG"}));
    // The filter moves streams back but doesn't remove them: one outside it is still returned when
    // nothing else is there.
    EXPECT_EQ(order(rank({direct("x 2160p")}, f)), Names{"x 2160p"});
    // Dolby Vision is judged alone; HDR only without it.
    play::QualityFilter hdr_only; // hdr true, dolbyVision false
    // The first stream has HDR, which is allowed, but also Dolby Vision, which isn't, so it falls
    // outside. A stream that names neither is inside, and resolution then puts the 720p one before
    // it.
    EXPECT_EQ(order(rank({direct("dv DV HDR 1080p"), direct("hdr HDR 720p"), direct("unknown")},
                         hdr_only)),
              (Names{"hdr HDR 720p", "unknown", "dv DV HDR 1080p"}));
    // Now HDR alone is enough to fall outside, so the plain 720p stream passes the 1080p one.
    hdr_only.hdr = false;
    EXPECT_EQ(order(rank({direct("hdr HDR 1080p"), direct("plain 720p")}, hdr_only)),
              (Names{"plain 720p", "hdr HDR 1080p"}));
}

TEST(RankStreams, OrderKeys) {
    // A torrent that is playable only through its mark: the link goes and a hash and a cached mark
    // take its place.
    auto cached = direct("cached 720p");
    cached.url.reset();
    cached.infoHash = "h1";
    cached.debrid = media::DebridMark{true, "Real-Debrid", "RD"};
    // A copy, so changing its name and mark leaves the cached stream as it was.
    auto unknown = cached;
    unknown.name = "unknown 2160p";
    // An empty cached value keeps the stream playable but no longer direct, which leaves 2160p as
    // its only advantage.
    unknown.debrid->cached.reset();
    // key 5 before key 6: a cached debrid mark is direct, an unknown one is not
    EXPECT_EQ(order(rank({unknown, cached})), (Names{"cached 720p", "unknown 2160p"}));
    // key 2 before key 3, key 3 before key 6
    EXPECT_EQ(
        order(rank({direct("[RD download] eng 2160p"), direct("ita 480p"), direct("plain 480p")})),
        (Names{"plain 480p", "ita 480p", "[RD download] eng 2160p"}));
    // key 7: a known size first, then the larger
    EXPECT_EQ(order(rank({direct("none"), direct("small 1 GB"), direct("big 2 GB")})),
              (Names{"big 2 GB", "small 1 GB", "none"}));
    // key 1 first of all
    auto wanted = episode("Show", 1, 1);
    // The first name has the title but no episode, so it is level 1; the second is level 2 and
    // wins although its resolution is far lower.
    EXPECT_EQ(order(rank({direct("Show 2160p"), direct("Show S01E01 480p")}, {}, wanted)),
              (Names{"Show S01E01 480p", "Show 2160p"}));
}

TEST(RankStreams, Av1SortsBehindOnlyWithoutHardware) {
    // Both are 1080p. Without hardware the AV1 stream goes behind; with it the two tie and the
    // reply order puts it first again.
    std::vector<addons::Stream> streams{direct("a AV1 1080p"), direct("b x265 1080p")};
    EXPECT_EQ(order(rank(streams)), (Names{"b x265 1080p", "a AV1 1080p"}));
    play::QualityFilter hw;
    hw.av1Hardware = true;
    EXPECT_EQ(order(rank(streams, hw)), (Names{"a AV1 1080p", "b x265 1080p"}));
}

TEST(RankStreams, AnimeWantsDubs) {
    // For anime, streams with no sign of a dub are removed, even when that leaves the list empty.
    // Dual Audio counts as such a sign.
    EXPECT_TRUE(rank({direct("Long Way - 07"), direct("Long Way - 07 JPN")}, {}, std::nullopt, true)
                    .empty());
    EXPECT_EQ(order(rank({direct("Long Way - 07"), direct("Long Way - 07 Dual Audio")}, {},
                         std::nullopt, true)),
              Names{"Long Way - 07 Dual Audio"});
}

TEST(RankStreams, TiesKeepAddonOrderThenReplyOrder) {
    // The names carry no traits, so each key ties and only the order of add-ons and replies is
    // left.
    std::vector<ranking::AddonAnswer> answers{
        {"First", {direct("x1"), direct("x2")}},
        {"Second", {direct("x3")}},
        {"Third", {direct("x4"), direct("x5")}},
    };
    auto ranked = ranking::rank_streams(answers, {}, std::nullopt, false);
    EXPECT_EQ(order(ranked), (Names{"x1", "x2", "x3", "x4", "x5"}));
    EXPECT_EQ(ranked[3].addonName, "Third");
    // The index starts again for each add-on, so x4 has 0; it names a stream only together with
    // its add-on.
    EXPECT_EQ(ranked[3].index, 0u);
    EXPECT_TRUE(ranking::rank_streams({}, {}, std::nullopt, false).empty());
}

TEST(RankStreams, CompareRankedMatchesTheRankedOrder) {
    // The AV1 stream comes behind a 720p one, so that key is compared before resolution.
    auto ranked = rank({direct("a 720p"), direct("b 1080p"), direct("c AV1 1080p")});
    EXPECT_EQ(order(ranked), (Names{"b 1080p", "a 720p", "c AV1 1080p"}));
    // A negative result means that the first argument comes earlier. The last argument says
    // whether there is AV1 hardware, and the same pair turns round with it: 1080p beats 720p once
    // AV1 is no drawback.
    EXPECT_TRUE(ranking::compare_ranked(ranked[0], ranked[1], false) < 0);
    EXPECT_TRUE(ranking::compare_ranked(ranked[1], ranked[2], false) < 0);
    EXPECT_TRUE(ranking::compare_ranked(ranked[1], ranked[2], true) >
                0); // with hardware, resolution decides
    EXPECT_TRUE(ranking::compare_ranked(ranked[0], ranked[0], false) == 0);
    // The order for streams above the cap looks at size, so two unknown sizes tie even where the
    // resolutions differ.
    EXPECT_TRUE(ranking::compare_over_cap(ranked[0], ranked[1]) == 0); // both sizes unknown
}

TEST(RankStreams, CorpusEpisode) {
    std::vector<addons::Stream> streams;
    for (const auto& t : test::corpus_texts(vt::test::tree_path(VT_STREAMS_DATA "/names"))) {
        auto s = test::stream_from_text(t);
        // The texts hold no links, so each stream gets one to be playable and only its text
        // decides.
        s.url = "https://cdn.example/x";
        streams.push_back(std::move(s));
    }
    auto ranked = rank(streams, {}, episode("The Long Way", 1, 2));
    // Stops here when nothing was ranked, since the next line reads the first entry.
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(ranked[0].matchLevel, 2);
    for (const auto& r : ranked) {
        // No flag means that at least one stream fitted under the cap, so the larger ones must be
        // gone. The checks read the title directly, so a corpus text that gets this far needs a
        // title piece.
        EXPECT_FALSE(r.overSizeCap);
        EXPECT_FALSE(r.traits.size && *r.traits.size > ranking::kSizeCap) << *r.stream.title;
        // The wrong episode and the other show are level 0, and such streams are removed, not just
        // placed last.
        EXPECT_EQ(r.stream.title->find("S01E03"), std::string::npos);
        EXPECT_EQ(r.stream.title->find("Other.Show"), std::string::npos);
    }
}

// The ranking over facts worked out once (what views and best play use) orders as the ranking
// over the streams' texts, and its best is the first of its order; each case under each filter,
// with torrentDirect off and on, as a film and as an anime.
TEST(RankPlaces, FactsRankAsTheTextsAndTheBestIsTheFirst) {
    // A torrent with no mark (marked false), or with a mark whose cached is the given value.
    auto torrent = [](std::string name, bool marked, std::optional<bool> cached = {}) {
        // No link is set, so whether the stream is playable rests on the mark and on
        // torrentDirect.
        addons::Stream s;
        s.name = std::move(name);
        s.infoHash = "0123456789abcdef0123456789abcdef01234567";
        // Marked with no cached value gives a mark whose answer is unknown, which differs both
        // from no mark and from cached false.
        if (marked) s.debrid = media::DebridMark{cached, "Real-Debrid", "RD"};
        return s;
    };
    // The lists aim at AV1 and ties, sizes that are all above the cap, the cap against the filter,
    // languages and dubs, and the states of a mark. The lone unmarked torrent gives an empty
    // ranking with torrentDirect off, and the empty list does so throughout.
    std::vector<std::vector<addons::Stream>> cases = {
        {direct("a 720p"), direct("b 1080p"), direct("c AV1 1080p"), direct("d 1080p")},
        {direct("b 8 GB"), direct("a 6 GB"), direct("c 6 GB"), direct("d 5.1 GB")},
        {direct("in 1080p 6 GB"), direct("out 2160p 4 GB"), direct("hdr 2160p HDR")},
        {direct("x 2160p ENG"), direct("y 1080p ITA"), direct("z 720p ITA DUB")},
        {torrent("t 2160p", false), torrent("held 2160p", true, true), torrent("maybe 2160p", true),
         torrent("no 2160p", true, false), direct("d 1080p")},
        {torrent("only 720p", false)},
        {},
    };
    std::vector<addons::Stream> corpus;
    for (const auto& t : test::corpus_texts(vt::test::tree_path(VT_STREAMS_DATA "/names"))) {
        corpus.push_back(test::stream_from_text(t));
        // The size is read after the push, so the third, sixth and so on become unmarked torrents
        // and the others get links.
        if (corpus.size() % 3)
            corpus.back().url = "https://cdn.example/x";
        else
            corpus.back().infoHash = "0123456789abcdef0123456789abcdef01234567";
    }
    cases.push_back(corpus);

    // The first filter keeps the defaults; each of the others changes one side of the choice:
    // resolution, the HDR kinds or AV1 hardware.
    std::vector<play::QualityFilter> filters(4);
    filters[1].maxQuality = 1080;
    filters[2].hdr = false;
    filters[2].dolbyVision = false;
    filters[3].av1Hardware = true;
    // Seven lists and the corpus under four filters, with anime and torrentDirect off and on, make
    // 8 × 4 × 2 × 2 = 128 rounds, which is why the trace names each one.
    for (bool direct_on : {false, true}) {
        for (std::size_t c = 0; c < cases.size(); ++c)
            for (std::size_t f = 0; f < filters.size(); ++f)
                for (bool anime : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "case " << c << " filter " << f << " anime " << anime
                                 << " direct " << direct_on);
                    const auto& streams = cases[c];
                    const auto wanted = episode("The Long Way", 1, 2);
                    std::vector<ranking::StreamFacts> facts;
                    // Facts are added in stream order, so facts[i] belongs to streams[i]. The
                    // index comparison and the count at the end both rely on that.
                    for (const auto& s : streams)
                        facts.push_back(ranking::stream_facts(s, wanted));
                    const ranking::FactsAnswer answer{streams, facts};
                    const auto places =
                        ranking::rank_places({&answer, 1}, filters[f], anime, direct_on);
                    const auto ranked = rank(streams, filters[f], wanted, anime, direct_on);
                    // The sizes must agree before the loop, which reads both lists with one index.
                    ASSERT_EQ(places.size(), ranked.size());
                    for (std::size_t i = 0; i < places.size(); ++i)
                        EXPECT_EQ(places[i].index, ranked[i].index) << i;
                    const auto best =
                        ranking::best_place({&answer, 1}, filters[f], anime, direct_on);
                    // An empty ranking must give no best place. Once this holds, a best place also
                    // means that places has a first entry to compare with.
                    ASSERT_EQ(best.has_value(), !places.empty());
                    if (best) {
                        EXPECT_EQ(best->index, places.front().index);
                        EXPECT_EQ(best->overSizeCap, places.front().overSizeCap);
                    }
                    // The test on the facts and the one on the stream are counted over the whole
                    // list, so a difference shows even for streams that the cap or the match level
                    // would have removed.
                    std::size_t playable = 0, counted = 0;
                    for (std::size_t i = 0; i < streams.size(); ++i) {
                        playable += play::is_playable(streams[i], direct_on);
                        counted += ranking::playable(facts[i], direct_on);
                    }
                    EXPECT_EQ(counted, playable);
                }
    }
}
