// The discover filters and the feed.

#include "features/search/discover_feed.h"
#include "features/search/discover_filters.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::discover {
namespace {

// Offers movies, TV and anime, with anime as the one grid kind. A null country becomes nullopt
// rather than an empty string, so a test can build filters with no country at all.
DiscoverFilters searchFilters(const char* country = "US") {
    return DiscoverFilters({Kind::movies, Kind::tv, Kind::anime}, {Kind::anime},
                           country ? std::optional<QString>(country) : std::nullopt);
}

QList<int> genreIds(const DiscoverFilters& f) {
    QList<int> ids;
    for (const Genre& g : f.genres())
        ids << g.id;
    return ids;
}

// Genre ids differ between kinds, so a switch has to translate the chosen ones. Movie genres 28
// and 12 end as the single TV genre 10759, and the way back gives only 28: a round trip can lose a
// choice. A genre with no counterpart, like 99 on the way to anime, is dropped.
TEST(DiscoverFiltersTest, GenresCarryOverBetweenKinds) {
    struct Case {
        Kind from;
        QList<int> chosen;
        Kind to;
        QList<int> carried;
    };
    const QList<Case> cases{
        {Kind::movies, {28, 12}, Kind::tv, {10759}},
        {Kind::tv, {10759}, Kind::movies, {28}},
        {Kind::tv, {10762}, Kind::anime, {}}, // Kids → Family, not an anime genre
        {Kind::tv, {10762}, Kind::movies, {10751}},
        {Kind::movies, {878, 14, 10752}, Kind::tv, {10765, 10768}},
        {Kind::movies, {99, 27}, Kind::anime, {27}},
    };
    for (const Case& c : cases) {
        DiscoverFilters f = searchFilters();
        // The kind comes before the genres, because toggleGenre ignores an id that the current
        // kind doesn't have.
        f.setType(c.from);
        for (int id : c.chosen)
            f.toggleGenre(id);
        f.setType(c.to);
        EXPECT_EQ(genreIds(f), c.carried) << int(c.from) << "→" << int(c.to);
    }
}

TEST(DiscoverFiltersTest, EachPartNotifiesOnlyWhenItChanged) {
    DiscoverFilters f = searchFilters();
    const QStringList parts{"kindChanged", "choicesChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps share one object and run in order, each starting from what the last one left. The
    // switch to TV, for example, fires choicesChanged only because genre 28 is still chosen and
    // gets translated.
    const Step steps[] = {
        {"a genre", [&] { f.toggleGenre(28); }, {"choicesChanged"}},
        {"a genre the kind has not", [&] { f.toggleGenre(-1); }, {}},
        {"the sort it has", [&] { f.setSort(Sort::popular); }, {}},
        {"the kind, carrying the genre",
         [&] { f.setType(Kind::tv); },
         {"kindChanged", "choicesChanged"}},
        {"the same kind", [&] { f.setType(Kind::tv); }, {}},
        {"match any", [&] { f.setMatchAll(false); }, {"choicesChanged"}},
        {"the year inside its decade",
         [&] {
             // Each setter notifies on its own, hence the two signals expected for this step. The
             // decade goes first because setting it clears an exact year.
             f.setDecade(Decade{2010, 2019});
             f.setYear(2015);
         },
         {"choicesChanged", "choicesChanged"}},
        {"hide watched", [&] { f.toggleHideWatched(); }, {"choicesChanged"}},
        {"clear", [&] { f.clear(); }, {"choicesChanged"}},
        {"clear again", [&] { f.clear(); }, {}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(f, parts, s.run), s.fired) << s.name;
    // The match-any step had turned matchAll off, so clear also restores that default. It leaves
    // the kind at TV, which is why its step expects no kindChanged.
    EXPECT_FALSE(f.anySet());
    EXPECT_TRUE(f.matchAll());
}

TEST(DiscoverFiltersTest, RatingBoundsDecadesAndAge) {
    DiscoverFilters f = searchFilters();
    // The two bounds can't cross: the one set last wins and drags the other along. A minimum of 8
    // followed by a maximum of 5 gives 5–5, and raising the minimum to 7 then gives 7–7.
    f.setMinRating(8);
    f.setMaxRating(5);
    EXPECT_EQ(f.minRating(), 5);
    EXPECT_EQ(f.chipValue("rating"), QString::fromUtf8("5–5"));
    f.setMinRating(7);
    EXPECT_EQ(f.maxRating(), 7);
    f.setMinVotes(500);
    EXPECT_EQ(f.chipValue("rating"), QString::fromUtf8("7–7 · 500+ votes"));

    f.setDecade(Decade{2020, 2029});
    f.setYear(2024);
    EXPECT_EQ(f.chipValue("year"), "2024");
    f.setDecade(Decade{2010, 2019});
    EXPECT_FALSE(f.year()) << "a decade clears the exact year";
    EXPECT_EQ(f.chipValue("year"), "2010s");
    // The current year is passed in, so the result doesn't depend on the day the test runs. The
    // second section lists the chosen decade's years newest first, with the newest at index 1:
    // 2019 for the 2010s, but 2026 for the 2020s.
    const QVariantList years = f.panelSections("year", 2026)[1].toMap()["options"].toList();
    EXPECT_EQ(years[1].toMap()["label"].toString(), "2019");
    f.setDecade(Decade{2020, 2029});
    const QVariantList current = f.panelSections("year", 2026)[1].toMap()["options"].toList();
    EXPECT_EQ(current[1].toMap()["label"].toString(), "2026") << "no years after this one";

    // With 2026 the list runs 2020s, 2010s, 2000s, 1990s and 1980s, then one entry for 1950 to
    // 1979. With 1999 the five entries are the 1990s down to the 1950s, which leaves nothing to
    // gather under Older.
    const QList<Decade> decades = decadeOptions(2026);
    ASSERT_EQ(decades.size(), 6);
    EXPECT_EQ(decades[0], (Decade{2020, 2029}));
    EXPECT_EQ(decades[4], (Decade{1980, 1989}));
    EXPECT_EQ(decades[5], (Decade{1950, 1979}));
    EXPECT_EQ(decades[5].label(), "Older");
    EXPECT_EQ(decadeOptions(1999).size(), 5) << "1950–1959 is the last decade: no Older";

    // A certification needs both the movie kind and a country with a known list. Switching to TV
    // drops the chosen value instead of just hiding it, so it can't slip into later arguments.
    f.setCertification("PG-13");
    EXPECT_TRUE(f.args(0).contains("certification"));
    f.setType(Kind::tv);
    EXPECT_FALSE(f.certificationAvailable());
    EXPECT_FALSE(f.certification());
    // The cast lets both list elements deduce as const char*; a bare nullptr has a type of its own
    // and the loop would not compile.
    for (const char* country : {"SE", static_cast<const char*>(nullptr)}) {
        DiscoverFilters other = searchFilters(country);
        EXPECT_FALSE(other.certificationAvailable());
    }
    EXPECT_EQ(searchFilters("GB").certificationOptions(),
              (QStringList{"U", "PG", "12A", "15", "18"}));
}

TEST(DiscoverFiltersTest, EnglishDubOnlyForAnimeAndTheActiveRule) {
    DiscoverFilters f = searchFilters();
    EXPECT_FALSE(f.active());
    f.setType(Kind::anime);
    EXPECT_TRUE(f.active()) << "a grid kind shows the feed without filters";
    // The dub choice exists for anime alone, so the switch to movies clears it. A plain language
    // such as "ja" survives the switch from movies to TV further down.
    f.setLanguage("en-dub");
    EXPECT_EQ(f.chipValue("language"), "English Dub");
    f.setType(Kind::movies);
    EXPECT_FALSE(f.language());
    // Any order but popular counts as a filter. Popular is the default, so going back to it makes
    // the movie kind inactive again.
    f.setSort(Sort::top);
    EXPECT_TRUE(f.active());
    f.setSort(Sort::popular);
    EXPECT_FALSE(f.active());
    f.setLanguage("ja");
    f.setType(Kind::tv);
    EXPECT_EQ(f.language(), "ja");
}

TEST(DiscoverFiltersTest, ArgumentsAndCountry) {
    DiscoverFilters f = searchFilters("DE");
    f.toggleGenre(35);
    f.toggleGenre(18);
    f.setDecade(Decade{1990, 1999});
    const QJsonObject args = f.args(2);
    EXPECT_EQ(args.value("type"), "movie");
    // Genres keep the order in which they were chosen. The chip below relies on it: it names the
    // first one, Comedy, and counts the rest, here 2 - 1 = 1.
    EXPECT_EQ(args.value("genres").toArray(), (QJsonArray{35, 18}));
    EXPECT_EQ(args.value("decadeStart"), 1990);
    EXPECT_EQ(args.value("decadeEnd"), 1999);
    // An unset rating or year is sent as an explicit null, since isNull() is false for a missing
    // key. An unset decade differs: its keys are left out altogether.
    EXPECT_TRUE(args.value("minRating").isNull());
    EXPECT_TRUE(args.value("year").isNull());
    EXPECT_EQ(args.value("country"), "DE");
    EXPECT_FALSE(args.contains("certification"));
    EXPECT_EQ(args.value("page"), 2);
    EXPECT_EQ(f.chipValue("genre"), "Comedy +1");
    EXPECT_FALSE(searchFilters().args(0).contains("decadeStart"));

    struct Case {
        const char* locale;
        const char* country;
    };
    // The cases cover withdrawn country codes (BU gives MM, ZR gives CD), a dash with lower case,
    // an encoding suffix that must be cut off, and "C", which names no country and gives an empty
    // string.
    for (const Case& c : {Case{"de_DE", "DE"}, Case{"en_BU", "MM"}, Case{"fr-fx", "FR"},
                          Case{"en_US.UTF-8", "US"}, Case{"C", ""}, Case{"zr_ZR", "CD"}})
        EXPECT_EQ(localeCountry(c.locale), c.country) << c.locale;
}

// The feed is declared last because it is built from the three members above it. Members are
// destroyed in reverse, so it also goes before them.
struct FeedRig {
    input::test::FakeCore core;
    input::test::FakeClock clock;
    DiscoverFilters filters = searchFilters();
    DiscoverFeed feed{filters, core, clock};

    // Answers the oldest waiting request, which lets a test deliver a stale answer while a newer
    // request waits. The entry is removed before the reply runs, because the reply may queue
    // another call. The function must return void for ASSERT_FALSE to compile in it.
    void answer(QJsonArray items, QJsonValue page = {}, bool end = false) {
        ASSERT_FALSE(core.pending.empty());
        auto reply = core.pending.front().second;
        core.pending.pop_front();
        QJsonObject a{{"items", items}, {"end", end}};
        if (!page.isUndefined()) a.insert("page", page);
        reply(QJsonValue(a));
    }
    // Entry keys join type and id, as in "movieb", so a film and a series with the same id stay
    // two entries.
    QStringList ids() {
        QStringList out;
        for (const auto& e : feed.items()->entries())
            out << e.key;
        return out;
    }
};

QJsonObject item(const char* id, const char* type = "movie") {
    return {{"id", id}, {"type", type}, {"name", id}};
}

TEST(DiscoverFeedTest, NewFiltersDropOlderAnswersAndWait350ms) {
    FeedRig rig;
    rig.filters.setSort(Sort::top);
    EXPECT_TRUE(rig.feed.pending());
    EXPECT_EQ(rig.feed.state(), "placeholder");
    // Checks both sides of the limit: nothing goes out at 349 ms, and one more millisecond sends
    // the request.
    rig.clock.advanceMs(349);
    EXPECT_EQ(rig.core.callsOf("discover"), 0);
    rig.clock.advanceMs(1);
    ASSERT_EQ(rig.core.callsOf("discover"), 1);
    EXPECT_EQ(rig.core.calls[0].args.value("sort"), "top");

    // The filters change while page 0 is on its way: its answer is dropped.
    rig.filters.toggleGenre(28);
    // This answers the request sent before genre 28 was chosen. The list must stay empty, and the
    // new request still waits its own full 350 ms.
    rig.answer({item("a")});
    EXPECT_EQ(rig.feed.items()->count(), 0);
    rig.clock.advanceMs(350);
    ASSERT_EQ(rig.core.callsOf("discover"), 2);
    rig.answer({item("b")}, 1);
    EXPECT_EQ(rig.ids(), QStringList{"movieb"});
    EXPECT_EQ(rig.core.logLines().size(), 2) << "every answer is logged";
    EXPECT_TRUE(rig.core.logLines()[0].startsWith("discover feed: answer after "));
    // The log names the page that was asked for, 0, and not the page 1 that the answer carried.
    EXPECT_TRUE(rig.core.logLines()[1].endsWith("ms (page 0)"));

    // A notification that leaves the arguments as they were reloads nothing.
    rig.filters.setSort(Sort::top);
    rig.clock.advanceMs(400);
    EXPECT_EQ(rig.core.callsOf("discover"), 2);

    // Back to no filter on a kind outside the grid kinds: the feed empties and stays idle.
    rig.filters.clear();
    EXPECT_FALSE(rig.feed.pending());
    EXPECT_EQ(rig.feed.items()->count(), 0);
    rig.clock.advanceMs(400);
    EXPECT_EQ(rig.core.callsOf("discover"), 2);
}

TEST(DiscoverFeedTest, PagesDeDuplicateAndLoadMoreWhileShortOrNearTheEnd) {
    FeedRig rig;
    rig.filters.setType(Kind::anime);
    rig.clock.advanceMs(350);
    rig.feed.setGrid(true, 100);
    // The second series "a" repeats a key within one answer and is dropped, so three items give
    // two entries.
    rig.answer({item("a", "series"), item("b"), item("a", "series")});
    EXPECT_EQ(rig.ids(), (QStringList{"seriesa", "movieb"}));
    EXPECT_EQ(rig.feed.page(), 1) << "no page in the answer: the next one";
    EXPECT_EQ(rig.core.callsOf("discover"), 1);
    // The check for a list too short to scroll runs on the next frame, not inside the answer; that
    // is why the call count was still 1 just above.
    rig.clock.frame();
    ASSERT_EQ(rig.core.callsOf("discover"), 2) << "too short to scroll: the next page at once";
    EXPECT_EQ(rig.core.calls.back().args.value("page"), 1);

    // The grid is made tall before the answer arrives, so the following frame finds enough to
    // scroll and asks for nothing.
    rig.feed.setGrid(true, 2000);
    // Item "b" is already listed from the page before and is skipped. The 5 in the answer is taken
    // as the next page to ask for, even though the last request was for page 1.
    rig.answer({item("b"), item("c")}, 5);
    EXPECT_EQ(rig.ids(), (QStringList{"seriesa", "movieb", "moviec"}));
    rig.clock.frame();
    EXPECT_EQ(rig.core.callsOf("discover"), 2);
    rig.feed.scrolled(1000, 2000);
    EXPECT_EQ(rig.core.callsOf("discover"), 2);
    // At 1000 of 2000 there is still 1000 to go and nothing is asked; at 1301 only 699 is left and
    // the next page is requested.
    rig.feed.scrolled(1301, 2000);
    ASSERT_EQ(rig.core.callsOf("discover"), 3);
    EXPECT_EQ(rig.core.calls.back().args.value("page"), 5);
    rig.feed.scrolled(1900, 2000);
    EXPECT_EQ(rig.core.callsOf("discover"), 3) << "one request at a time";
    rig.answer({}, {}, true);
    EXPECT_TRUE(rig.feed.end());
    rig.feed.scrolled(1900, 2000);
    EXPECT_EQ(rig.core.callsOf("discover"), 3);
}

TEST(DiscoverFeedTest, FailuresAndTheEmptyState) {
    FeedRig rig;
    rig.filters.setType(Kind::anime);
    rig.clock.advanceMs(350);
    // The reply is called directly because the rig's answer() can only deliver a success.
    rig.core.pending.front().second(tl::unexpected(QString("TMDB didn't answer.")));
    rig.core.pending.pop_front();
    EXPECT_EQ(rig.feed.state(), "error");
    EXPECT_EQ(rig.feed.error(), "TMDB didn't answer.");
    // A retry through load() sends its request at once: the clock isn't advanced before the answer
    // is given.
    rig.feed.load();
    rig.answer({}, {}, true);
    EXPECT_EQ(rig.feed.state(), "empty");
}

TEST(DiscoverFeedTest, AFeedMadeOverActiveFiltersLoadsAfterTheCurrentWork) {
    input::test::FakeCore core;
    input::test::FakeClock clock;
    DiscoverFilters filters({Kind::anime, Kind::animeMovies}, {Kind::animeMovies}, "US");
    // The filters are already active before the feed exists, so no change signal will reach it.
    // The feed has to look at them itself when it is made.
    filters.setType(Kind::animeMovies);
    DiscoverFeed feed(filters, core, clock);
    EXPECT_EQ(core.callsOf("discover"), 0);
    // Advancing by zero runs what is due now. The first load is put off past the constructor but
    // doesn't wait the 350 ms that a filter change does.
    clock.advanceMs(0);
    EXPECT_EQ(core.callsOf("discover"), 1);
    EXPECT_EQ(core.calls[0].args.value("type"), "anime_movie");
}

} // namespace
} // namespace vt::discover
