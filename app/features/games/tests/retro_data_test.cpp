// The retro texts and arithmetic: play times, dates across a change of daylight-saving time,
// the clock, the profile's sentence, the grid, the tabs, their order and the search.

#include "features/games/retro_data.h"
#include "features/games/tests/retro_fixture.h"

#include <QJsonArray>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace vt::games {
namespace {

using test::game;

// Local time is Berlin's for the date tests, whose clocks change on 29 March and 25 October 2026.
class BerlinTime : public ::testing::Test {
  protected:
    // TZ belongs to the whole process, so the old value is kept and put back for the tests that
    // run afterwards.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // An unset TZ and an empty one are different settings, hence the optional. The text is
        // copied because setenv may invalidate the pointer getenv returned.
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "Europe/Berlin", 1);
        // The C library reads TZ again on this call; setting the variable alone may leave the old
        // zone in use.
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // The zone is looked up when this runs, so it gives Berlin times only between SetUp and
    // TearDown. Call it from a test's body, not from a static table.
    static qint64 localMs(int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toMSecsSinceEpoch();
    }
    static QDateTime local(int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
    }

  private:
    std::optional<std::string> saved_;
};

// The two texts differ just below one minute: playtime has words for nothing and for under a
// minute, while duration cuts down to "0 m". A negative count is treated as zero. Whole hours drop
// the minutes: 7200 gives "2 h", 3660 gives "1 h 1 m".
TEST(RetroTexts, PlaytimeAndDuration) {
    struct Case {
        qint64 seconds;
        const char* playtime;
        const char* duration;
    };
    for (const Case& c :
         {Case{0, "Not played yet", "0 m"}, Case{-5, "Not played yet", "0 m"},
          Case{59, "Under a minute", "0 m"}, Case{60, "1 m", "1 m"}, Case{2700, "45 m", "45 m"},
          Case{3600, "1 h", "1 h"}, Case{3660, "1 h 1 m", "1 h 1 m"}, Case{7200, "2 h", "2 h"}}) {
        EXPECT_EQ(playtime(c.seconds), c.playtime) << c.seconds;
        EXPECT_EQ(duration(c.seconds), c.duration) << c.seconds;
    }
}

// Days are counted by date and not by elapsed time. 29 March 2026 has 23 hours in Berlin, so
// dividing milliseconds by 24 hours would make midnight to midnight across it zero days and turn
// Yesterday into Today.
TEST_F(BerlinTime, WhenPlayedCountsLocalCalendarDays) {
    struct Case {
        qint64 at;
        QDateTime now;
        const char* text;
    };
    // A time of 0 means never played. Two to six days back give the weekday: 24 March is six days
    // before the 30th and reads Tuesday. 7 March is 23 days back and gets a date. From 28 March
    // 23:30 to noon on the 29th only 11.5 hours pass, yet the date has changed once.
    const Case cases[] = {
        {0, local(2026, 3, 30, 0, 5), "Never"},
        {localMs(2026, 3, 30, 0, 1), local(2026, 3, 30, 0, 5), "Today"},
        // Yesterday evening, just after midnight, on the day after each clock change.
        {localMs(2026, 3, 29, 21, 0), local(2026, 3, 30, 0, 5), "Yesterday"},
        {localMs(2026, 10, 25, 23, 30), local(2026, 10, 26, 0, 5), "Yesterday"},
        // Across the change itself: the night the clocks went forward.
        {localMs(2026, 3, 28, 23, 30), local(2026, 3, 29, 12, 0), "Yesterday"},
        {localMs(2026, 3, 26, 12, 0), local(2026, 3, 30, 9, 0), "Thursday"},
        {localMs(2026, 3, 24, 12, 0), local(2026, 3, 30, 9, 0), "Tuesday"},
        {localMs(2026, 3, 7, 12, 0), local(2026, 3, 30, 9, 0), "Mar 7"},
        // A moment after now (a clock set back): a negative count gives the weekday.
        {localMs(2026, 4, 2, 12, 0), local(2026, 3, 30, 9, 0), "Thursday"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(whenPlayed(c.at, c.now), c.text) << c.now.toString().toStdString();
}

// Hours 0 and 12 are the ones a plain remainder by 12 gets wrong, since both must print as 12:
// 00:07 is 12:07 AM and 12:30 is 12:30 PM. 13:05 becomes 1:05 PM.
TEST_F(BerlinTime, SaveTimesOnTheTwelveHourClock) {
    const QDateTime now = local(2026, 6, 10, 20, 0);
    EXPECT_EQ(savedAt(localMs(2026, 6, 10, 0, 7), now), "Today, 12:07 AM");
    EXPECT_EQ(savedAt(localMs(2026, 6, 10, 12, 30), now), "Today, 12:30 PM");
    EXPECT_EQ(savedAt(localMs(2026, 6, 9, 13, 5), now), "Yesterday, 1:05 PM");
}

// Minutes keep two digits and the hour is not padded, so 21:05 reads "9:05 PM".
TEST(RetroTexts, Clock) {
    EXPECT_EQ(clockText(QTime(0, 30)), "12:30 AM");
    EXPECT_EQ(clockText(QTime(12, 5)), "12:05 PM");
    EXPECT_EQ(clockText(QTime(21, 5)), "9:05 PM");
    // The heatmap's hour labels.
    EXPECT_EQ(hourText(0), "12 AM");
    EXPECT_EQ(hourText(6), "6 AM");
    EXPECT_EQ(hourText(12), "12 PM");
    EXPECT_EQ(hourText(18), "6 PM");
}

// Builds rows of 24 hourly cells, all zero, and puts the given seconds into the first row. Fewer
// than seven rows can be asked for, to test a short table.
QJsonArray heatmap(std::initializer_list<std::pair<int, int>> hourSeconds, int rows = 7) {
    QJsonArray out;
    for (int r = 0; r < rows; ++r) {
        QJsonArray cells;
        for (int h = 0; h < 24; ++h)
            cells.append(0);
        // The cells are filled before this assignment because it replaces existing entries; the
        // hour must be 0 to 23. An hour given twice keeps its last value.
        if (r == 0)
            for (auto [h, s] : hourSeconds)
                cells[h] = s;
        out.append(cells);
    }
    return out;
}

// The sentence has two independent halves, the genre and the part of the day, and either may be
// missing. A heatmap with nothing but zeros counts as no heatmap.
TEST(RetroTexts, ProfileSummary) {
    const QJsonArray platform{QJsonObject{{"genre", "Platform"}, {"seconds", 900}}};
    struct Case {
        QJsonObject stats;
        const char* text;
    };
    // Seconds are added up per part of the day before comparing, and the night runs across
    // midnight: hours 1 and 23 give 50 + 50 = 100, which beats the 90 at hour 13 although that is
    // the largest single cell.
    const Case cases[] = {
        {{}, "Your profile builds itself as you play."},
        {{{"heatmap", heatmap({})}}, "Your profile builds itself as you play."},
        {{{"genres", platform}, {"heatmap", heatmap({{19, 600}, {9, 100}})}},
         "Mostly Platform games, usually in the evening."},
        {{{"genres", platform}}, "Mostly Platform games."},
        {{{"heatmap", heatmap({{1, 50}, {23, 50}, {13, 90}})}}, "You play mostly late at night."},
        // A tie goes to the earlier part of the day.
        {{{"heatmap", heatmap({{8, 300}, {18, 300}})}}, "You play mostly in the morning."},
        {{{"heatmap", heatmap({{14, 300}, {18, 300}})}}, "You play mostly in the afternoon."},
        // Six rows still count.
        {{{"heatmap", heatmap({{3, 10}}, 6)}}, "You play mostly late at night."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profileSummary(c.stats), c.text);
}

// Halves round up: 1 of 8 is 12.5 and shows 13%. With nothing played there is no share to divide,
// so a dash stands in its place.
TEST(RetroTexts, CompletedShare) {
    EXPECT_EQ(completedShare(1, 8), "13%");
    EXPECT_EQ(completedShare(2, 3), "67%");
    EXPECT_EQ(completedShare(1, 2), "50%");
    EXPECT_EQ(completedShare(0, 0), "–");
}

// The margins take 52 in all, and a column needs 138 including its gap of 14, where the last
// column has no gap. Three columns therefore need 52 + 3 × 138 − 14 = 452; at 451 there are two.
// The count is held between 2 and 12, so a width of 100 still gets two narrow tiles.
TEST(RetroGrid, ColumnsFromTwoToTwelve) {
    struct Case {
        double width;
        int columns;
    };
    for (const Case& c : {Case{100, 2}, Case{400, 2}, Case{52 + 138 * 3 - 14, 3},
                          Case{52 + 138 * 3 - 15, 2}, Case{1000, 6}, Case{5000, 12}}) {
        const GridLayout l = gridLayout(c.width);
        EXPECT_EQ(l.columns, c.columns) << c.width;
        // Tiles stretch to use up the width left beside the margins. At 1000 there are 948 for six
        // tiles and five gaps of 14, so a tile is 878 / 6, about 146.3.
        EXPECT_DOUBLE_EQ(l.tile * l.columns + 14 * (l.columns - 1), c.width - 52);
        EXPECT_DOUBLE_EQ(l.pitch, l.tile + 60);
    }
}

// Several systems may share one pair of colours, as gbc and nds do. An id without colours of its
// own, such as "GBA" in capitals, gets the fallback pair.
TEST(RetroColors, GroupsAndFallback) {
    EXPECT_EQ(systemColors("gbc"), systemColors("nds"));
    EXPECT_EQ(systemColors("snes").first, QColor("#8E1F2F"));
    EXPECT_EQ(systemColors("GBA"), systemColors(""));
    EXPECT_EQ(systemColors("GBA").first, QColor("#4A2A7A"));
}

TEST(RetroState, EmptyAndRunning) {
    const RetroData empty;
    EXPECT_FALSE(empty.loaded());
    EXPECT_TRUE(empty.games().isEmpty());
    EXPECT_FALSE(empty.installed());
    EXPECT_FALSE(empty.scanning());

    // The state names a running game by id, and the model looks it up among the games. An id that
    // isn't in the list gives a null pointer, so callers must check before using it.
    const RetroData gone(
        test::state({game("a", "A", "nes", "NES")}, {{"running", QJsonObject{{"id", "zz"}}}}));
    EXPECT_EQ(gone.running(), nullptr);
    const RetroData on(
        test::state({game("a", "A", "nes", "NES")}, {{"running", QJsonObject{{"id", "a"}}}}));
    // This has to stop the test on failure, because the next line dereferences the pointer.
    ASSERT_NE(on.running(), nullptr);
    EXPECT_EQ(on.running()->title(), "A");
    // The later of two games with one id is the one found.
    const RetroData twice(
        test::state({game("a", "First", "nes", "NES"), game("a", "Second", "nes", "NES")}));
    // Both games stay in the list; the duplicate id matters just for the lookup.
    EXPECT_EQ(twice.games().size(), 2);
    EXPECT_EQ(twice.find("a")->title(), "Second");
}

// Missing facts are left out together with their separator, so a lone genre has no stray dots
// around it.
TEST(RetroState, Facts) {
    EXPECT_EQ(RetroGame(game("a", "A", "", "", {{"genre", "Puzzle"}})).facts(), "Puzzle");
    EXPECT_EQ(RetroGame(game("a", "A", "", "",
                             {{"year", "1991"}, {"genre", "Platform"}, {"developer", "Sega"}}))
                  .facts(),
              "1991  ·  Platform  ·  Sega");
}

QStringList titles(const QList<RetroGame>& games) {
    QStringList out;
    for (const RetroGame& g : games)
        out << g.title();
    return out;
}

TEST(RetroTabs, RecentOnlyWhenPlayedAndSystemsByName) {
    // The arcade system's name is deliberately in lower case. Its first letter has a higher code
    // than any capital, which puts it after Super Nintendo.
    QJsonArray games{game("1", "Zelda", "snes", "Super Nintendo (SNES)"),
                     game("2", "Sonic", "genesis", "Genesis"), game("3", "Pac", "arcade", "arcade"),
                     game("4", "Tetris", "gb", "Game Boy")};
    QList<RetroTab> tabs = tabsFor(RetroData(test::state(games)));
    QStringList ids;
    for (const RetroTab& t : tabs)
        ids << t.id;
    // Names by character code: upper case before lower case.
    EXPECT_EQ(ids, QStringList({"all", "gb", "genesis", "snes", "arcade"}));
    EXPECT_EQ(tabs[0].count, 4);

    // One play time is enough to bring up the recent tab, which goes first and counts the played
    // games, here one of four.
    games[1] = game("2", "Sonic", "genesis", "Genesis", {{"lastPlayed", 5}});
    tabs = tabsFor(RetroData(test::state(games)));
    EXPECT_EQ(tabs[0].id, "recent");
    EXPECT_EQ(tabs[0].count, 1);
}

// Ties and missing values are the point of these four games. Titles compare without regard to
// case, and they also settle ties: Alpha and beta share 1990, Alpha and Gamma share 50 seconds. A
// game without a year goes after those with one, and unplayed games follow the played ones by
// title.
TEST(RetroTabs, SortOrders) {
    const RetroData data(test::state({
        game("1", "beta", "nes", "NES", {{"year", 1990}, {"seconds", 10}, {"lastPlayed", 300}}),
        game("2", "Alpha", "nes", "NES", {{"year", 1990}, {"seconds", 50}}),
        game("3", "Gamma", "nes", "NES", {{"seconds", 50}, {"lastPlayed", 900}}),
        game("4", "Delta", "snes", "SNES", {{"year", 1985}}),
    }));
    EXPECT_EQ(titles(gamesIn(data, "all", RetroSort::title)),
              QStringList({"Alpha", "beta", "Delta", "Gamma"}));
    EXPECT_EQ(titles(gamesIn(data, "all", RetroSort::year)),
              QStringList({"Delta", "Alpha", "beta", "Gamma"}));
    // The tab filters before the order applies, so Delta, a SNES game, is absent.
    EXPECT_EQ(titles(gamesIn(data, "nes", RetroSort::mostPlayed)),
              QStringList({"Alpha", "Gamma", "beta"}));
    EXPECT_EQ(titles(gamesIn(data, "all", RetroSort::recent)),
              QStringList({"Gamma", "beta", "Alpha", "Delta"}));
    // The recent tab ignores the order.
    EXPECT_EQ(titles(gamesIn(data, "recent", RetroSort::title)), QStringList({"Gamma", "beta"}));
    // After year the order goes round to title again.
    EXPECT_EQ(nextSort(RetroSort::year), RetroSort::title);
    EXPECT_EQ(sortLabel(RetroSort::title), "A–Z");
}

// All words of the search must be found, but each may match in the title or the system: "snes"
// comes from the system of game 1 and "mario" from its title. A word may match inside another, as
// "ari" does in Mario.
TEST(RetroSearch, WordsOverTitleAndSystem) {
    const QList<RetroGame> games =
        RetroData(test::state({
                      game("1", "Super Mario World", "snes", "Super Nintendo (SNES)"),
                      game("2", "Super Mario Land", "gb", "Game Boy"),
                      game("3", "Metroid", "nes", "NES"),
                  }))
            .games();
    EXPECT_EQ(titles(matching(games, "snes mario")), QStringList({"Super Mario World"}));
    EXPECT_EQ(titles(matching(games, "ari")),
              QStringList({"Super Mario World", "Super Mario Land"}));
    // Punctuation alone leaves no words to look for, and then all three games are kept instead of
    // none.
    EXPECT_EQ(titles(matching(games, "  !!-- ")).size(), 3);
    EXPECT_EQ(titles(matching(games, "MARIO,land")), QStringList({"Super Mario Land"}));
    EXPECT_TRUE(matching(games, "zelda").isEmpty());
    // Characters outside plain letters and digits become spaces, the accented one too, and a run
    // of them becomes a single space.
    EXPECT_EQ(normalText("Pokémon: Red"), "pok mon red");
}

} // namespace
} // namespace vt::games
