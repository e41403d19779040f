// The calendar tab's view model: the grid of a month, the month changes, the texts of the
// header, the summary and the strip, the poster stacks, the cards, the arrow moves and the tab
// check.

#include "features/calendar/calendar_model.h"
#include "features/calendar/month_grid.h"
#include "features/calendar/tests/calendar_rig.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::calendar {
namespace {

using namespace vt::calendar::test;

// Holds the calendar model under test, which make builds instead of the constructor, so a test can
// first put a state in core.lastValues or a tab in nav.tab and have the model start from it. The
// testers watch the day and card models in Fatal mode, so an inconsistent row change in a later
// step aborts the run. They are declared after the model and so are destroyed before it.
struct ModelRig : CalendarRig {
    std::unique_ptr<CalendarModel> model;
    std::unique_ptr<QAbstractItemModelTester> daysTester, cardsTester;

    // The clock is set to noon before the model exists. Noon splits the day for the card tests: an
    // entry of today at 09:00 or at midnight has aired, one at 21:05 is still ahead. A second call
    // replaces the model with a new one for another date.
    void make(QDate today) {
        now = QDateTime(today, QTime(12, 0));
        model = std::make_unique<CalendarModel>(env);
        daysTester = std::make_unique<QAbstractItemModelTester>(
            model->days(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        cardsTester = std::make_unique<QAbstractItemModelTester>(
            model->cards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Started after the testers are attached, so whatever start puts into the two models is
        // checked as well.
        model->start();
    }
    // Delivers a state to a model that is already running. A state meant to be there from the
    // start goes into core.lastValues before make.
    void post(const QJsonObject& value) { core.emitEvent("calendar", value); }
    // Looks the cell up by its date key, so the date must lie in the grid on show. That includes
    // the neighbouring months' days at its edges, such as July 31 in the grid of August 2020.
    QVariantMap day(QDate d) const {
        return model->days()->at(model->days()->indexOf(CalendarModel::key(d)));
    }
    QStringList cardKeys() const {
        QStringList out;
        for (const auto& e : model->cards()->entries())
            out << e.key;
        return out;
    }
    // An index past the end gives a default entry with an empty map, so a wrong card count shows
    // up as a failed comparison and not as a read out of bounds.
    QVariantMap card(int i) const { return model->cards()->entries().value(i).data; }
};

// Weeks start on Sunday, and the rows are the days before the 1st plus the month's length, rounded
// up to whole weeks. August 2020 starts on a Saturday: 6 + 31 = 37 cells need 6 rows, and the
// first cell is August 1 less 6 days, July 26. February 2015 has 0 + 28, exactly 4 rows.
TEST(CalendarGridTest, RowsAndFirstCellOfAMonth) {
    struct Case {
        QDate month;
        int rows;
        QDate first;
    };
    const Case cases[] = {
        {QDate(2015, 2, 1), 4, QDate(2015, 2, 1)},   // 28 days from a Sunday
        {QDate(2020, 8, 1), 6, QDate(2020, 7, 26)},  // 31 days from a Saturday
        {QDate(2026, 3, 1), 5, QDate(2026, 3, 1)},   // 31 days from a Sunday
        {QDate(2016, 2, 1), 5, QDate(2016, 1, 31)},  // leap February from a Monday
        {QDate(2021, 1, 15), 6, QDate(2020, 12, 27)} // any day names its month
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gridRows(c.month), c.rows) << c.month.toString().toStdString();
        EXPECT_EQ(gridStart(c.month), c.first) << c.month.toString().toStdString();
    }

    ModelRig rig;
    rig.make(QDate(2015, 2, 10));
    EXPECT_EQ(rig.model->rows(), 4);
    // The day model holds whole weeks: 4 rows of 7 give 28 cells here, and the 6 rows of August
    // 2020 below give 42.
    EXPECT_EQ(rig.model->days()->count(), 28);
    EXPECT_EQ(rig.model->monthTitle(), "February 2015");
    EXPECT_EQ(rig.model->weekdays(),
              (QStringList{"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}));
    // Making the model again moves today to August 31, so that cell is marked as today and the
    // 30th as past.
    rig.make(QDate(2020, 8, 31));
    EXPECT_EQ(rig.model->days()->count(), 42);
    EXPECT_EQ(rig.day(QDate(2020, 7, 31)).value("inMonth"), false);
    EXPECT_EQ(rig.day(QDate(2020, 8, 31)).value("today"), true);
    EXPECT_EQ(rig.day(QDate(2020, 8, 30)).value("past"), true);
}

// A month change keeps the day number where the new month has it and otherwise takes that month's
// last day: January 31 becomes February 28 in 2015 but February 29 in 2016. December and January
// check that the year moves along.
TEST(CalendarGridTest, MonthChangesKeepTheDayNumberClamped) {
    struct Case {
        QDate today;
        int shift; // months: -1 Previous, +1 Next
        QDate selected;
        const char* title;
    };
    const Case cases[] = {
        {QDate(2015, 1, 31), 1, QDate(2015, 2, 28), "February 2015"},
        {QDate(2016, 1, 31), 1, QDate(2016, 2, 29), "February 2016"},
        {QDate(2026, 3, 31), 1, QDate(2026, 4, 30), "April 2026"},
        {QDate(2026, 3, 31), -1, QDate(2026, 2, 28), "February 2026"},
        {QDate(2025, 12, 20), 1, QDate(2026, 1, 20), "January 2026"},
        {QDate(2026, 1, 5), -1, QDate(2025, 12, 5), "December 2025"},
    };
    for (const Case& c : cases) {
        ModelRig rig;
        rig.make(c.today);
        // Just the sign of shift counts: each case makes a single step.
        c.shift > 0 ? rig.model->nextMonth() : rig.model->previousMonth();
        EXPECT_EQ(rig.model->selected(), c.selected) << c.today.toString().toStdString();
        EXPECT_EQ(rig.model->monthTitle(), c.title);
    }
    // The clamp is from the day kept, not the one shown last: 31 → 28 → 31.
    ModelRig rig;
    rig.make(QDate(2015, 1, 31));
    rig.model->nextMonth();
    rig.model->nextMonth();
    // The second step starts from the 28th that February left selected, so March gets the 28th and
    // not the 31st. The 31st comes back through showToday, which selects the clock's date and its
    // month.
    EXPECT_EQ(rig.model->selected(), QDate(2015, 3, 28));
    rig.model->showToday();
    EXPECT_EQ(rig.model->selected(), QDate(2015, 1, 31));
    EXPECT_EQ(rig.model->monthTitle(), "January 2015");
    // No limit either way; the rig's core covers nothing there.
    for (int i = 0; i < 30; ++i)
        rig.model->previousMonth();
    // 30 months are two years and six months: January 2015 less two years is January 2013, and six
    // months before that is July 2012.
    EXPECT_EQ(rig.model->monthTitle(), "July 2012");
}

// The summary takes its number of releases from the entries dated in the month on show, and its
// shows and movies from the counts in the state. The two are independent, so a state may have
// counts without entries.
TEST(CalendarTextsTest, SummariesByCountsAndLoading) {
    const QDate today(2026, 3, 10);
    const QJsonObject show = series("tt1", "Show");
    // One entry falls in March and one in April. With March on show the summary therefore says "1
    // release", in the singular, although the state holds two.
    const QJsonArray two{episode(show, 1, 1, QDate(2026, 3, 12)),
                         episode(show, 1, 2, QDate(2026, 4, 2))};
    // Adds a second March entry, which takes the summary to "2 releases". The new one goes in the
    // middle to keep the entries in date order.
    const QJsonArray three{two[0], episode(show, 1, 3, QDate(2026, 3, 25)), two[1]};
    struct Case {
        QJsonObject state;
        const char* summary;
    };
    const Case cases[] = {
        {state({}, 0, 0), "Add shows and movies to your library to see their new episodes and "
                          "releases here."},
        {state({}, 0, 0, true), "Finding release dates for …"},
        {state({}, 1, 0, true), "Finding release dates for 1 show…"},
        {state({}, 2, 2, true), "Finding release dates for 2 shows and 2 movies…"},
        {state({}, 0, 1), "0 releases this month from 1 movie"},
        {state(two, 1, 0), "1 release this month from 1 show"},
        {state(two, 2, 1, true), "1 release this month from 2 shows and 1 movie · updating…"},
        {state(three, 1, 2), "2 releases this month from 1 show and 2 movies"},
        // Missing or malformed counts read as 0.
        {QJsonObject{{"loading", false}, {"seriesCount", "x"}, {"episodes", "y"}},
         "Add shows and movies to your library to see their new episodes and releases here."},
    };
    for (const Case& c : cases) {
        ModelRig rig;
        // The state is in place before make, so the summary is read from what the model finds at
        // its start, with no event sent.
        rig.core.lastValues["calendar"] = c.state;
        rig.make(today);
        EXPECT_EQ(rig.model->summary(), QString::fromUtf8(c.summary));
    }

    // Before the first event the page is loading with nothing.
    ModelRig rig;
    // No state is set here, so the model starts with nothing from the core. It must count that as
    // loading; otherwise the page would tell the user to add titles before the library is known.
    rig.make(today);
    EXPECT_TRUE(rig.model->loading());
    EXPECT_EQ(rig.model->summary(), QString::fromUtf8("Finding release dates for …"));
    EXPECT_EQ(rig.model->stripEmptyText(), QString::fromUtf8("Still loading…"));
    rig.post(state(two, 1, 0));
    // The state says loading is over and March 10 has no entry, so the empty strip changes from a
    // waiting text to a final one. The next release is March 12, two days on.
    EXPECT_EQ(rig.model->stripEmptyText(), "Nothing airing");
    EXPECT_EQ(rig.model->stripTitle(), "Tuesday, March 10");
    EXPECT_EQ(rig.model->nextReleaseLabel(),
              QString::fromUtf8("Next release · Thursday, March 12"));
}

// The retry label and the line of failed titles stay empty while loading is true, even with titles
// in the failed list, and appear with the first state that has finished loading. An empty list
// hides the label again.
TEST(CalendarTextsTest, FailedTitlesAfterLoading) {
    ModelRig rig;
    rig.make(QDate(2026, 3, 10));
    rig.post(state({}, 3, 0, true, {"Alpha", "Beta"}));
    EXPECT_EQ(rig.model->retryLabel(), "") << "hidden while loading";
    EXPECT_EQ(rig.model->failedLine(), "");
    // The list holds a number next to a name. It must still be counted and written out as text, so
    // the label says 2 titles and the line ends in "7".
    rig.post(state({}, 3, 0, false, {"Alpha", 7}));
    EXPECT_EQ(rig.model->retryLabel(), "Retry 2 titles");
    EXPECT_EQ(rig.model->failedLine(), "Couldn't load release dates for Alpha, 7.");
    rig.post(state({}, 3, 0, false, {"Alpha"}));
    EXPECT_EQ(rig.model->retryLabel(), "Retry 1 title");
    rig.model->retry();
    EXPECT_EQ(rig.sent(vt::names::cmd::calendar_retry), 1);
    rig.post(state({}, 3, 0, false));
    EXPECT_EQ(rig.model->retryLabel(), "");
}

// The steps run in order on one model, and each starts from the month, day and entries the one
// before left behind, so they can't be reordered or run alone. An empty list means that none of
// the four signals may fire.
TEST(CalendarModelTest, EachPartNotifiesOnlyWhenItChanged) {
    const QJsonObject show = series("tt1", "Show");
    const QJsonArray two{episode(show, 1, 1, QDate(2026, 3, 12)),
                         episode(show, 1, 2, QDate(2026, 4, 2))};
    const QJsonArray three{two[0], episode(show, 1, 3, QDate(2026, 3, 25)), two[1]};
    ModelRig rig;
    rig.make(QDate(2026, 3, 10));
    CalendarModel& m = *rig.model;
    // The expected lists below name their signals in this same order, as the comparison is between
    // whole lists.
    const QStringList parts{"monthChanged", "statusChanged", "dayChanged", "entriesChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    const Step steps[] = {
        {"the first state",
         [&] { rig.post(state(two, 1, 0)); },
         {"statusChanged", "dayChanged", "entriesChanged"}},
        {"the same state again", [&] { rig.post(state(two, 1, 0)); }, {}},
        {"another day", [&] { m.select("2026-03-11"); }, {"dayChanged"}},
        {"the same day", [&] { m.select("2026-03-11"); }, {}},
        {"a day of another month", [&] { m.select("2026-04-02"); }, {}},
        {"the next month, with as many releases",
         [&] { m.nextMonth(); },
         {"monthChanged", "dayChanged"}},
        {"a count only the summary shows", [&] { rig.post(state(two, 2, 0)); }, {"statusChanged"}},
        {"an entry in another month", [&] { rig.post(state(three, 2, 0)); }, {"entriesChanged"}},
        {"a title fails to load",
         [&] { rig.post(state(three, 2, 0, false, {"Alpha"})); },
         {"statusChanged"}},
        {"back to today", [&] { m.showToday(); }, {"monthChanged", "statusChanged", "dayChanged"}},
    };
    // Some results depend on the counts per month. March and April have one release each at first,
    // so the next month leaves the summary alone. The entry added on March 25 then gives March
    // two, so going back to today changes the status too. Selecting April 2 while March is on show
    // fires nothing, although that cell is in March's grid.
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(m, parts, s.run), s.fired) << s.name;
}

// Six releases of five series fall on one day. The stack shows a series' poster once and stops at
// four, and the rest is counted in posters, not releases: 5 - 4 gives "+1", where 6 - 4 would give
// "+2".
TEST(CalendarStackTest, FourPostersAndTheRestCounted) {
    const QDate day(2026, 3, 12);
    QJsonArray entries;
    for (int s = 1; s <= 5; ++s)
        entries.append(episode(series(QString("tt%1").arg(s), "S"), 1, 1, day));
    // Put second, right after the first entry of tt1, so a stack that took the first four entries
    // as they come would show tt1 twice and miss tt4.
    entries.insert(1, episode(series("tt1", "S"), 1, 2, day)); // the same series again
    ModelRig rig;
    rig.core.lastValues["calendar"] = state(entries, 5, 0);
    rig.make(QDate(2026, 3, 10));
    const QVariantMap cell = rig.day(day);
    EXPECT_EQ(cell.value("releases"), 6);
    EXPECT_EQ(
        cell.value("posters").toStringList(),
        (QStringList{"http://img/tt1", "http://img/tt2", "http://img/tt3", "http://img/tt4"}));
    EXPECT_EQ(cell.value("more"), "+1");
    // A day without releases has an empty text here, not "+0".
    EXPECT_EQ(rig.day(QDate(2026, 3, 11)).value("more"), "");

    rig.model->select(CalendarModel::key(day));
    EXPECT_EQ(rig.model->cards()->count(), 6) << "each entry of one series is a card";
    // The strip's title adds the number of releases when the day has some. For an empty day it is
    // the date alone.
    EXPECT_EQ(rig.model->stripTitle(), QString::fromUtf8("Thursday, March 12  ·  6 releases"));
    EXPECT_EQ(rig.model->inMonth(), 6);
}

// The clock stands at noon on March 10. An entry whose moment has passed reads "Out now", even
// when its time is unknown, since it is then stored as midnight. One still ahead shows its time if
// known, "Time TBA" for an episode without one, and "Coming" for a film.
TEST(CalendarCardsTest, LabelsTimesAndTones) {
    ModelRig rig;
    const QDate today(2026, 3, 10);
    const QJsonObject show = series("tt1", "Show");
    // Four of the six entries are of today and two of tomorrow. The film "Old" has an empty
    // release kind, so its label falls back to "Release", and the episodes without a title get
    // "Episode" and their number as the detail.
    rig.core.lastValues["calendar"] = state(
        {episode(show, 1, 1, today, QTime(9, 0), "Pilot"), // aired this morning, time known
         episode(show, 1, 2, today),                       // aired at midnight, time unknown
         episode(show, 1, 3, today, QTime(21, 5)),         // tonight
         episode(series("tt2", "Other"), 2, 1, QDate(2026, 3, 11)),
         film("tt9", "Film", today.addDays(1), "Digital", "GB"), film("tt8", "Old", today, "")},
        2, 2);
    rig.make(today);
    ASSERT_EQ(rig.model->cards()->count(), 4);
    struct Want {
        const char* label;
        const char* detail;
        const char* time;
        const char* tone;
    };
    const Want want[] = {{"S1:E1", "Pilot", "Out now", "aired"},
                         {"S1:E2", "Episode 2", "Out now", "aired"},
                         {"S1:E3", "Episode 3", "9:05 PM", "accent"},
                         {"Release", "Old", "Out now", "aired"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.card(i).value("label").toString(), want[i].label) << i;
        EXPECT_EQ(rig.card(i).value("detail").toString(), want[i].detail) << i;
        EXPECT_EQ(rig.card(i).value("time").toString(), want[i].time) << i;
        EXPECT_EQ(rig.card(i).value("tone").toString(), want[i].tone) << i;
    }
    rig.model->select(CalendarModel::key(today.addDays(1)));
    ASSERT_EQ(rig.model->cards()->count(), 2);
    // Tomorrow's episode has midnight as its air time and timeKnown false. The card must not print
    // that midnight as if it were a real time.
    EXPECT_EQ(rig.card(0).value("time").toString(), "Time TBA");
    EXPECT_EQ(rig.card(0).value("tone").toString(), "muted");
    // The country code follows the kind of release in brackets when there is one; "Old" above has
    // none and gets no brackets.
    EXPECT_EQ(rig.card(1).value("label").toString(), "Digital (GB)");
    EXPECT_EQ(rig.card(1).value("time").toString(), "Coming");
    EXPECT_EQ(rig.card(1).value("tone").toString(), "accent");

    // A film opens its title page; an episode asks for the episode dialog.
    QSignalSpy episodes(rig.model.get(), &CalendarModel::episodeRequested);
    rig.model->openCard(rig.cardKeys()[1]);
    EXPECT_EQ(rig.nav.pushed, QStringList{"details movie tt9 Film"});
    rig.model->openCard(rig.cardKeys()[0]);
    // An assertion that stops the test, because the next lines index into the first recorded
    // signal.
    ASSERT_EQ(episodes.size(), 1);
    EXPECT_EQ(episodes[0][0].toJsonObject().value("id"), "tt2");
    EXPECT_EQ(episodes[0][1].toJsonObject().value("id"), "tt2:2:1");
    // A key that matches no card is ignored: the count stays at the one signal from before.
    rig.model->openCard("no such card");
    EXPECT_EQ(episodes.size(), 1);
}

// A state that arrives while the user is in another month must not move the month or the selected
// day, and must update the cells in place.
TEST(CalendarStateTest, ANewStateKeepsTheMonthTheDayAndTheCells) {
    ModelRig rig;
    const QJsonObject show = series("tt1", "Show");
    rig.make(QDate(2026, 3, 10));
    rig.model->nextMonth();
    rig.model->select("2026-04-02");
    // The spies are made after the month change, so they count just what the arriving state does
    // to the rows.
    QSignalSpy resets(rig.model->days(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(rig.model->days(), &QAbstractItemModel::rowsRemoved);
    rig.post(state({episode(show, 1, 1, QDate(2026, 4, 2)), episode(show, 1, 2, QDate(2026, 4, 2))},
                   1, 0, true));
    EXPECT_EQ(rig.model->monthTitle(), "April 2026");
    EXPECT_EQ(rig.model->selected(), QDate(2026, 4, 2));
    EXPECT_EQ(resets.size() + removed.size(), 0)
        << "the cells stay: the focused one keeps the focus";
    EXPECT_EQ(rig.model->cards()->count(), 2);
    EXPECT_EQ(rig.day(QDate(2026, 4, 2)).value("releases"), 2);
    // March's grid ends on April 4th: shown, dimmed, with no releases.
    rig.model->previousMonth();
    EXPECT_EQ(rig.day(QDate(2026, 4, 2)).value("inMonth"), false);
    // The state still has two releases on April 2, and the cell showed both while April was on
    // show. In March's grid the same date is a neighbour's day and counts none. The entries
    // themselves are kept, as the last check shows.
    EXPECT_EQ(rig.day(QDate(2026, 4, 2)).value("releases"), 0);
    EXPECT_EQ(rig.model->inMonth(), 0);
    EXPECT_EQ(rig.model->entries().size(), 2);
}

// The arrows move by date from the focused day: one day sideways, seven up or down, and not past
// the ends of the month. Down from March 25 would be day 32, so it leaves for the strip, although
// the grid has a cell for April 1 right below.
TEST(CalendarFocusTest, ArrowMovesAsOneTable) {
    // March 2026: the 1st is a Sunday, the 31st a Tuesday; five rows.
    using M = CalendarModel;
    struct Case {
        int area;
        int key;
        // The focused day, empty when the focus is in the strip or the toolbar. It may differ from
        // the selected day, which is March 10 at the start of each case.
        const char* from;
        // Decides where Up leads from the first week: to Previous when that is shown, otherwise to
        // the top menu.
        bool previousShown;
        bool stripFocusable;
        int move;
        // Changes just where a day was reached from another day. A refused move or one out of the
        // grid leaves March 10, and coming back from the strip or the toolbar lands on it.
        const char* selected; // after the move
    };
    const Case cases[] = {
        {M::DayArea, Qt::Key_Right, "2026-03-10", true, true, M::ToDay, "2026-03-11"},
        {M::DayArea, Qt::Key_Left, "2026-03-10", true, true, M::ToDay, "2026-03-09"},
        {M::DayArea, Qt::Key_Up, "2026-03-10", true, true, M::ToDay, "2026-03-03"},
        {M::DayArea, Qt::Key_Down, "2026-03-10", true, true, M::ToDay, "2026-03-17"},
        {M::DayArea, Qt::Key_Right, "2026-03-07", true, true, M::ToDay, "2026-03-08"}, // Sat→Sun
        {M::DayArea, Qt::Key_Right, "2026-03-31", true, true, M::Stay, "2026-03-10"},
        {M::DayArea, Qt::Key_Left, "2026-03-01", true, true, M::Stay, "2026-03-10"},
        {M::DayArea, Qt::Key_Down, "2026-03-25", true, true, M::ToStrip, "2026-03-10"},
        {M::DayArea, Qt::Key_Down, "2026-03-25", true, false, M::Stay, "2026-03-10"},
        {M::DayArea, Qt::Key_Up, "2026-03-04", true, true, M::ToPrevious, "2026-03-10"},
        {M::DayArea, Qt::Key_Up, "2026-03-04", false, true, M::ToTopMenu, "2026-03-10"},
        {M::DayArea, Qt::Key_Return, "2026-03-04", true, true, M::Ordinary, "2026-03-10"},
        {M::StripArea, Qt::Key_Up, "", true, true, M::ToDay, "2026-03-10"},
        {M::StripArea, Qt::Key_Right, "", true, true, M::Ordinary, "2026-03-10"},
        {M::StripArea, Qt::Key_Down, "", true, true, M::Ordinary, "2026-03-10"},
        {M::ToolbarArea, Qt::Key_Down, "", true, true, M::ToDay, "2026-03-10"},
        {M::ToolbarArea, Qt::Key_Left, "", true, true, M::Ordinary, "2026-03-10"},
        {M::ToolbarArea, Qt::Key_Up, "", true, true, M::Ordinary, "2026-03-10"},
    };
    for (const Case& c : cases) {
        // A new rig for each case, as a move to a day changes the selection the next case would
        // start from.
        ModelRig rig;
        // The strip has something to focus when the selected day has a release.
        if (c.stripFocusable)
            rig.core.lastValues["calendar"] =
                state({episode(series("tt1", "S"), 1, 1, QDate(2026, 3, 10))}, 1, 0);
        rig.make(QDate(2026, 3, 10));
        EXPECT_EQ(rig.model->arrow(c.area, c.key, c.from, c.previousShown), c.move)
            << c.area << " " << c.key << " " << c.from;
        EXPECT_EQ(rig.model->selectedKey(), c.selected) << c.area << " " << c.key << " " << c.from;
    }
}

// The selection changes at once, but the request to move the focus is held until the next frame,
// so its receiver gets it after the month and the day have changed.
TEST(CalendarFocusTest, OkAndNextReleaseMoveTheFocusAfterTheFrame) {
    ModelRig rig;
    rig.core.lastValues["calendar"] =
        state({episode(series("tt1", "S"), 1, 1, QDate(2026, 5, 2))}, 1, 0);
    rig.make(QDate(2026, 3, 10));
    QSignalSpy strip(rig.model.get(), &CalendarModel::focusStripRequested);
    QSignalSpy day(rig.model.get(), &CalendarModel::focusDayRequested);
    rig.model->activateDay("2026-03-20");
    EXPECT_EQ(rig.model->selectedKey(), "2026-03-20");
    EXPECT_EQ(strip.size(), 0);
    rig.clock.frame();
    EXPECT_EQ(strip.size(), 1);
    rig.model->select("2026-04-02"); // another month's day is not selectable here
    EXPECT_EQ(rig.model->selectedKey(), "2026-03-20");

    EXPECT_EQ(rig.model->nextReleaseLabel(), QString::fromUtf8("Next release · Saturday, May 2"));
    // Jumps from March straight to May, past the empty April, and selects the day of the release.
    // The label is empty afterwards because no later release is left.
    rig.model->showNextRelease();
    EXPECT_EQ(rig.model->monthTitle(), "May 2026");
    EXPECT_EQ(rig.model->selectedKey(), "2026-05-02");
    EXPECT_EQ(day.size(), 0);
    rig.clock.frame();
    ASSERT_EQ(day.size(), 1);
    EXPECT_EQ(day[0][0].toString(), "2026-05-02");
    EXPECT_EQ(rig.model->nextReleaseLabel(), "");
}

// A load is sent when the tab turns into the calendar, not whenever the navigation reports a
// change. The same tab reported again sends nothing; leaving for the library and coming back sends
// a second load.
TEST(CalendarTabTest, OneLoadEachTimeTheTabBecomesTheCalendar) {
    ModelRig rig;
    // Set before make, because the navigation reports its current tab as soon as the model starts
    // to follow it.
    rig.nav.tab = AppTab::home;
    rig.make(QDate(2026, 3, 10));
    EXPECT_EQ(rig.sent(vt::names::cmd::calendar_load), 0);
    rig.nav.change(AppTab::calendar);
    EXPECT_EQ(rig.sent(vt::names::cmd::calendar_load), 1);
    rig.nav.change(AppTab::calendar); // a title page opened over the tab, and closed again
    rig.nav.change(AppTab::calendar);
    EXPECT_EQ(rig.sent(vt::names::cmd::calendar_load), 1);
    rig.nav.change(AppTab::library);
    rig.nav.change(AppTab::calendar);
    EXPECT_EQ(rig.sent(vt::names::cmd::calendar_load), 2);

    ModelRig onTab; // the page starts while its tab is current
    onTab.nav.tab = AppTab::calendar;
    onTab.make(QDate(2026, 3, 10));
    EXPECT_EQ(onTab.sent(vt::names::cmd::calendar_load), 1);
    // A second start must not follow the navigation again: TabNav would report the calendar tab at
    // once to a new listener, and that could send another load.
    onTab.model->start();
    EXPECT_EQ(onTab.sent(vt::names::cmd::calendar_load), 1) << "started once";
}

} // namespace
} // namespace vt::calendar
