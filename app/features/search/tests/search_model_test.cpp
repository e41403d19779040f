// The search tab: debounce, generations, keys, suggestions, history and recommendations.

#include "features/search/search_link.h"
#include "features/search/search_model.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace vt::search {
namespace {

// An empty name falls back to the id, so tests that don't care about titles can leave it out.
QJsonObject item(const QString& id, const QString& type = "movie", const QString& name = {}) {
    return {{"id", id}, {"type", type}, {"name", name.isEmpty() ? id : name}};
}

// The model takes the core, the clock and the link's address, so it is declared after them and
// destroyed before them.
struct SearchRig {
    input::test::FakeCore core;
    input::test::FakeClock clock;
    SearchLink link;
    SearchModel model{core, clock, &link, QString("US")};

    // Answers the newest waiting call. start() leaves a "search.history" call waiting unless a
    // reply was prepared, and taking from the back reaches the search made after it.
    void answer(QJsonValue v) {
        ASSERT_FALSE(core.pending.empty());
        auto reply = core.pending.back().second;
        core.pending.pop_back();
        reply(v);
    }
};

TEST(SearchModelTest, OneSearch350msAfterTheLastKey) {
    SearchRig rig;
    rig.model.start();
    // The keys come 200 ms apart, so each one restarts the wait before it runs out. The loop ends
    // 200 ms after the "e", and 150 ms more makes 350.
    for (const char* c : {"d", "u", "n", "e"}) {
        rig.model.type(c);
        rig.clock.advanceMs(200);
    }
    EXPECT_EQ(rig.core.callsOf("search"), 0);
    EXPECT_TRUE(rig.model.searching());
    EXPECT_EQ(rig.model.body(), "placeholder");
    rig.clock.advanceMs(150);
    ASSERT_EQ(rig.core.callsOf("search"), 1);
    EXPECT_EQ(rig.core.calls.back().args, (QJsonObject{{"query", "dune"}}));
    rig.answer(QJsonArray{item("tt1", "movie", "Dune"), item("tt2", "movie", "Dune Part Two")});
    EXPECT_EQ(rig.model.body(), "results");
    EXPECT_EQ(rig.model.titleLabel(), "Movies & TV");
    EXPECT_EQ(rig.model.suggestions(), QStringList{"Dune Part Two"})
        << "the query itself is no suggestion";

    // Typing on: the old results stay with "Updating…".
    rig.model.type("x");
    EXPECT_EQ(rig.model.titleNote(), QString::fromUtf8("Updating…"));
    rig.clock.advanceMs(350);
    // A reply that isn't a list counts as no results. It replaces the old results, which had
    // stayed up while the new search was on its way.
    rig.answer(QJsonValue("not a list"));
    EXPECT_EQ(rig.model.body(), "noMatches");
    EXPECT_EQ(rig.model.noMatches(), "Your search for \"dunex\" did not have any matches.");
}

TEST(SearchModelTest, BlankingDropsTheAnswerInFlight) {
    SearchRig rig;
    rig.model.start();
    rig.model.set("ab");
    rig.clock.advanceMs(350);
    // The search for "ab" is already out when both letters go. Its answer must not bring results
    // back onto a blank page.
    rig.model.deleteLast();
    rig.model.deleteLast();
    rig.answer(QJsonArray{item("tt1")});
    EXPECT_TRUE(rig.model.blank());
    EXPECT_EQ(rig.model.body(), "placeholder") << "no home rows: the placeholder grid";
    EXPECT_EQ(rig.model.below(), "hint");

    // Only spaces: nothing is sent and the recommendations stay.
    rig.model.set("   ");
    rig.clock.advanceMs(400);
    // The one call is the earlier search for "ab". Text made only of spaces counts as blank for
    // searching but is kept as typed.
    EXPECT_EQ(rig.core.callsOf("search"), 1);
    EXPECT_EQ(rig.model.text(), "   ");
    EXPECT_EQ(rig.model.titleLabel(), "Recommended Movies");
}

TEST(SearchModelTest, TheSixtyFirstCharacterIsRefusedFromEverySource) {
    SearchRig rig;
    rig.model.start();
    // Sixty characters is the longest text accepted. A change that would pass it is refused whole:
    // the text stays as it was and is not cut to fit.
    const QString sixty(60, 'a');
    EXPECT_TRUE(rig.model.set(sixty));
    rig.model.type("b");
    EXPECT_EQ(rig.model.text(), sixty);
    EXPECT_TRUE(rig.model.onKey(Qt::Key_B, "b", 0)) << "the page still takes the key";
    EXPECT_EQ(rig.model.text(), sixty);
    // A text handed over through the link obeys the same limit. It is taken from the link even
    // when refused, so it can't come up again later.
    rig.link.setPending(QString(61, 'c'));
    EXPECT_EQ(rig.model.text(), sixty);
    EXPECT_FALSE(rig.link.pending().isValid() && !rig.link.pending().isNull()) << "taken";
    // A linked text replaces what is there: the full sixty characters give way to "alien".
    rig.link.setPending(QString("alien"));
    EXPECT_EQ(rig.model.text(), "alien");
}

TEST(SearchModelTest, PhysicalKeys) {
    SearchRig rig;
    rig.model.start();
    int focused = 0;
    QObject::connect(&rig.model, &SearchModel::focusResults, [&] { ++focused; });
    struct Step {
        int key;
        const char* text;
        int modifiers;
        bool handled;
        const char* after;
    };
    // One model goes through all the steps, so each expected text builds on the one before: "a",
    // "a ", "a b", back to "a ", then "a z". Ctrl+S and Delete are left unhandled, although both
    // arrive with a text of their own.
    const QList<Step> steps{
        {Qt::Key_Backspace, "", 0, false, ""}, // empty: left to the focused control
        {Qt::Key_A, "a", 0, true, "a"},
        {Qt::Key_S, "s", int(Qt::ControlModifier), false, "a"},
        {Qt::Key_Space, " ", 0, true, "a "},
        {Qt::Key_Delete, "\x7f", 0, false, "a "},
        {Qt::Key_B, "b", 0, true, "a b"},
        {Qt::Key_Backspace, "", 0, true, "a "},
        {Qt::Key_Z, "z", 0, true, "a z"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(rig.model.onKey(s.key, s.text, s.modifiers), s.handled) << s.key;
        EXPECT_EQ(rig.model.text(), s.after);
    }
    rig.clock.advanceMs(350);
    rig.answer(QJsonArray{item("tt1")});
    // With results showing, the first Enter after typing moves the focus to them. The second is
    // not handled, so the control that now has the focus can use it.
    EXPECT_TRUE(rig.model.onKey(Qt::Key_Return, "\r", 0));
    EXPECT_EQ(focused, 1);
    EXPECT_FALSE(rig.model.onKey(Qt::Key_Return, "\r", 0)) << "Enter is the focused control's now";
    rig.model.type("q"); // the on-screen keyboard: not typed
    EXPECT_FALSE(rig.model.onKey(Qt::Key_Enter, "\r", 0));
}

TEST(SearchModelTest, SuggestionsAndHistoryAreDeDuplicated) {
    SearchRig rig;
    // The reply is prepared before start(), which asks for the history; the model then has it at
    // once, with nothing left waiting.
    rig.core.replies[vt::names::cmd::search_history] = QJsonValue(QJsonArray{"Alien", "dune", "x"});
    rig.model.start();
    EXPECT_EQ(rig.model.below(), "history");
    rig.model.set("DUNE");
    rig.clock.advanceMs(350);
    // "dune" equals the query apart from case and is dropped, and the second Arrakis is a repeat.
    // That leaves Arrakis and B to F, six names, of which the first five are shown.
    QJsonArray items{item("1", "movie", "dune"), item("2", "movie", "Arrakis")};
    for (const char* n : {"Arrakis", "B", "C", "D", "E", "F"})
        items.append(item(n, "movie", n));
    rig.answer(items);
    EXPECT_EQ(rig.model.suggestions(), (QStringList{"Arrakis", "B", "C", "D", "E"}));
    rig.model.opened();
    ASSERT_FALSE(rig.core.sent.empty());
    EXPECT_EQ(rig.core.sent.back().command, vt::names::cmd::search_remember);
    // Opening a result puts the query on top and removes its older spelling: "DUNE" takes the
    // place of "dune" instead of standing beside it.
    EXPECT_EQ(rig.model.history(), (QStringList{"DUNE", "Alien", "x"}));
    rig.model.clearHistory();
    EXPECT_EQ(rig.core.sent.back().command, vt::names::cmd::search_clearHistory);
    EXPECT_TRUE(rig.model.history().isEmpty());
}

// The tab's first "search.history" answer can come after searches opened on it, read by the
// core before or after their "search.remember": either way they stay on top, and a Clear made
// meanwhile wins over the answer.
TEST(SearchModelTest, ALateHistoryAnswerKeepsWhatWasOpenedMeanwhile) {
    struct Case {
        QJsonArray answer;
        bool clear;
        QStringList shown;
    };
    // The first two cases give the same list, whether or not the core had already stored Dune:
    // what was opened here goes on top, and a name in both appears once. In the third, the whole
    // answer is ignored.
    for (const Case& c : {Case{{"Dune", "old"}, false, {"Alien", "Dune", "old"}},
                          Case{{"old"}, false, {"Alien", "Dune", "old"}},
                          Case{{"Alien", "Dune", "old"}, true, {"Alien"}}}) {
        SearchRig rig;
        rig.model.start();
        ASSERT_EQ(rig.core.pending.size(), 1u);
        // The history reply is held back and called after the searches, which makes it the late
        // answer.
        auto history = rig.core.pending.back().second;
        rig.core.pending.clear();
        for (const char* query : {"Dune", "Alien"}) {
            // The clear falls between the two searches, so it removes Dune, while Alien, opened
            // afterwards, stays.
            if (c.clear && QLatin1String(query) == QLatin1String("Alien")) rig.model.clearHistory();
            rig.model.set(query);
            rig.model.opened();
        }
        history(QJsonValue(c.answer));
        EXPECT_EQ(rig.model.history(), c.shown) << QJsonDocument(c.answer).toJson().toStdString();
    }
}

// The recent searches follow the profile: a switch to a kids profile drops the grown-up's at
// once and shows what the core answers for the kid (nothing).
TEST(SearchModelTest, TheHistoryIsAskedAgainForAKidsProfile) {
    SearchRig rig;
    // Builds a "profiles" value whose list holds one profile, which is also the current one.
    const auto profiles = [](const char* id, bool kids) {
        const QJsonObject p{{"id", id}, {"name", id}, {"kids", kids}, {"hasPin", false}};
        return QJsonObject{{"list", QJsonArray{p}}, {"current", p}};
    };
    rig.core.lastValues["profiles"] = profiles("me", false);
    rig.core.replies[vt::names::cmd::search_history] = QJsonValue(QJsonArray{"road"});
    rig.model.start();
    ASSERT_EQ(rig.model.history(), QStringList{"road"});
    // The new reply has to be in place before the event, because the event itself makes the model
    // ask again. The two calls counted at the end are the one from start() and this one.
    rig.core.replies[vt::names::cmd::search_history] = QJsonValue(QJsonArray{});
    rig.core.emitEvent("profiles", profiles("kiddo", true));
    EXPECT_TRUE(rig.model.history().isEmpty());
    EXPECT_EQ(rig.model.below(), "hint");
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::search_history), 2);
}

TEST(SearchModelTest, RecommendationsInterleaveImdbFirst) {
    // Taking one item from each row in turn, without repeats, gives a1, tt1, tt3, b2, tt2; the
    // channel is left out. Ids starting with "tt" then move to the front, both groups keeping
    // their order: tt1, tt3, tt2, a1, b2.
    const QList<QList<QJsonObject>> rows{
        {item("a1"), item("tt1"), item("ch", "channel"), item("tt2")},
        {item("tt1"), item("b2", "series")},
        {item("tt3", "series")},
    };
    QStringList ids;
    for (const QJsonObject& o : SearchModel::recommendations(rows))
        ids << o.value("id").toString();
    EXPECT_EQ(ids, (QStringList{"tt1", "tt3", "tt2", "a1", "b2"}));

    QList<QList<QJsonObject>> many;
    for (int r = 0; r < 8; ++r) {
        QList<QJsonObject> row;
        for (int i = 0; i < 20; ++i)
            row.append(item(QString("tt%1-%2").arg(r).arg(i)));
        many.append(row);
    }
    EXPECT_EQ(SearchModel::interleave(many).size(), 60);
    EXPECT_EQ(SearchModel::recommendations(many).size(), 30);
    // The first six places hold the first item of each row used, so place 6 goes back to row 0 for
    // its second item. If all eight rows were used, "tt6-0" would stand here.
    EXPECT_EQ(SearchModel::recommendations(many)[6].value("id"), "tt0-1") << "six rows only";

    SearchRig rig;
    rig.core.lastValues["home"] =
        QJsonArray{QJsonObject{{"key", "k"},
                               {"title", "T"},
                               {"addonName", "A"},
                               {"items", QJsonArray{item("tt1"), item("tt2", "series")}}}};
    rig.model.start();
    EXPECT_EQ(rig.model.body(), "recommendations");
    // The home row has a movie and a series, but the recommendations follow the chosen kind: only
    // the movie at first, then only the series once TV is chosen.
    EXPECT_EQ(rig.model.recommended()->count(), 1);
    rig.model.filters()->setType(discover::Kind::tv);
    EXPECT_EQ(rig.model.recommended()->entries()[0].data.value("id").toString(), "tt2");
    // Anime is a grid kind, so the feed replaces the recommendations even though no filter is set.
    rig.model.filters()->setType(discover::Kind::anime);
    EXPECT_EQ(rig.model.body(), "feed");
    EXPECT_EQ(rig.model.titleLabel(), "Anime");
}

TEST(SearchModelTest, BackClosesTheOpenPanelOnlyOnScreen) {
    SearchRig rig;
    rig.model.bar()->toggle("genre");
    // The refused Back leaves the panel open, which is why the same call succeeds once the page is
    // on screen.
    EXPECT_FALSE(rig.model.onBack()) << "off screen";
    rig.model.setOnScreen(true);
    EXPECT_TRUE(rig.model.onBack());
    EXPECT_EQ(rig.model.bar()->openPanel(), "");
    EXPECT_FALSE(rig.model.onBack());
}

TEST(SearchModelTest, EachPartNotifiesOnlyWhenItChanged) {
    SearchRig rig;
    rig.core.replies[vt::names::cmd::search_history] = QJsonValue(QJsonArray{"Alien"});
    rig.model.start();
    SearchModel& m = rig.model;
    const QStringList parts{"textChanged", "belowChanged", "bodyChanged", "onScreenChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps share one model and run in order. The prepared history matters for the first: the
    // letter replaces it below the keyboard, so belowChanged fires as well.
    const Step steps[] = {
        {"a letter", [&] { m.type("d"); }, {"textChanged", "belowChanged", "bodyChanged"}},
        {"the pause before the search", [&] { rig.clock.advanceMs(350); }, {}},
        {"the answer",
         [&] {
             // textChanged fires although the text stays "d", so the signal covers more than the
             // text itself.
             rig.answer(QJsonArray{item("tt1", "movie", "Dune"), item("tt2", "movie", "Dunes")});
         },
         {"textChanged", "belowChanged", "bodyChanged"}},
        {"a text too long", [&] { EXPECT_FALSE(m.set(QString(61, 'x'))); }, {}},
        {"a card opened", [&] { m.opened(); }, {"belowChanged"}},
        {"the blank page's filters while typing",
         [&] {
             // While a query is typed the body belongs to the search, so these changes notify
             // nothing. They are kept all the same: clearing the query later opens straight onto
             // the feed they call for.
             m.filters()->setSort(discover::Sort::top);
             m.filters()->setType(discover::Kind::tv);
         },
         {}},
        {"the query cleared onto the feed",
         [&] { m.clear(); },
         {"textChanged", "belowChanged", "bodyChanged"}},
        {"the feed asks its first page", [&] { rig.clock.advanceMs(350); }, {}},
        {"the filters cleared: the placeholder", [&] { m.filters()->clear(); }, {"bodyChanged"}},
        {"the page is shown", [&] { m.setOnScreen(true); }, {"onScreenChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(m, parts, s.run), s.fired) << s.name;
}

} // namespace
} // namespace vt::search
