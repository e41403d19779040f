// The library tab: kinds, matching, the count, the shortcuts and the keys.

#include "features/library/library_model.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vt::library {
namespace {

// An empty type leaves the "type" key out of the entry instead of storing an empty string;
// "Amélie" below is made that way.
QJsonObject saved(const char* id, const char* name, const char* type) {
    QJsonObject o{{"id", id}, {"name", name}};
    if (*type) o.insert("type", type);
    return o;
}

// The model takes a reference to the core, so the core is declared first: it is then built before
// the model and destroyed after it.
struct LibraryRig {
    input::test::FakeCore core;
    LibraryModel model{core, "https://plenwick.app/account"};
    LibraryRig() {
        // The titles are put in the core before start() runs, so a test begins with four saved
        // titles and needs no event to load them.
        core.lastValues["library"] = QJsonArray{
            saved("1", "Spider-Man: No Way Home", "movie"), saved("2", "The Office", "series"),
            saved("3", "Amélie", ""), saved("4", "Homeland", "series")};
        model.start();
    }
    // The ids come out in the order of the list, so comparing them checks the order of the titles
    // as well as which ones are shown.
    QStringList shown() {
        QStringList out;
        for (const auto& e : model.shown()->entries())
            out << e.data.value("id").toString();
        return out;
    }
};

TEST(LibraryModelTest, NormalFormAndMatching) {
    EXPECT_EQ(LibraryModel::normal("  Spider-Man!! "), "spider man");
    EXPECT_EQ(LibraryModel::words("  SPIDER-man!!  "), (QStringList{"spider", "man"}));
    // Punctuation alone gives no words. No words means no narrowing, which is why "!!" shows all
    // four titles in the table below.
    EXPECT_TRUE(LibraryModel::words("!!").isEmpty());
    struct Case {
        const char* query;
        QStringList ids;
    };
    // Words match anywhere in the normal form and in any order: "home" finds both "spider man no
    // way home" and "homeland", and "way no" finds the first although its name has them the other
    // way round.
    const QList<Case> cases{
        {"man spider", {"1"}}, {"home", {"1", "4"}},         {"am", {"3"}}, {"way no", {"1"}},
        {"amelie", {}}, // the accent splits the name: "am lie"
        {"lie am", {"3"}},     {"!!", {"1", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        LibraryRig rig;
        rig.model.set(c.query);
        EXPECT_EQ(rig.shown(), c.ids) << c.query;
    }
}

TEST(LibraryModelTest, KindsCountAndTexts) {
    LibraryRig rig;
    EXPECT_EQ(rig.model.countText(), "4 saved");
    rig.model.setFilter("movie");
    EXPECT_EQ(rig.shown(), (QStringList{"1", "3"})) << "a title without a type is a film";
    // The total in "1 of 2" belongs to the chosen kind and not to the whole library: of the films
    // 1 and 3, "home" occurs in the first.
    rig.model.set("home");
    EXPECT_EQ(rig.model.countText(), "1 of 2");
    rig.model.set("zzz");
    EXPECT_EQ(rig.model.body(), "nothing");
    EXPECT_EQ(rig.model.nothingText(), "Nothing in your library matches \"zzz\".");
    // The query is not empty, but it holds no words, so the count returns to its plain form.
    rig.model.set("!!");
    EXPECT_EQ(rig.model.countText(), "2 saved");

    input::test::FakeCore core;
    core.lastValues["library"] = QJsonArray{saved("1", "A", "movie")};
    LibraryModel films(core, "https://plenwick.app/account");
    films.start();
    // A title is saved, just none of this kind, so the body is "nothing" and not "welcome".
    // Without a query the text has nothing to quote.
    films.setFilter("series");
    EXPECT_EQ(films.body(), "nothing");
    EXPECT_EQ(films.nothingText(), "Nothing here yet.");
    EXPECT_EQ(films.countText(), "0 saved");

    input::test::FakeCore empty;
    LibraryModel none(empty, "https://plenwick.app/account");
    none.start();
    // With no titles saved, "welcome" wins over "nothing" even while a search text is set.
    none.set("x");
    EXPECT_EQ(none.body(), "welcome");
    EXPECT_TRUE(none.welcomeHint().startsWith("Add a movie or series from its details page. Link"));
    // Signing in replaces the hint's "Link…" ending with one that names the account page given to
    // the constructor.
    empty.emitEvent("plenwick", QJsonObject{{"signedIn", true}});
    EXPECT_EQ(none.welcomeHint(), "Add a movie or series from its details page, or save titles "
                                  "on https://plenwick.app/account.");
}

TEST(LibraryModelTest, Shortcuts) {
    LibraryRig rig;
    EXPECT_EQ(rig.model.downloadsLabel(), "");
    EXPECT_FALSE(rig.model.cloudShown());
    auto downloads = [](QStringList statuses) {
        QJsonArray list;
        for (const QString& s : statuses)
            list.append(QJsonObject{{"status", s}});
        return list;
    };
    // The downloading and the queued entry count and the finished one does not: 2 out of 3. With
    // "done" and "paused" the number is zero and the label drops it.
    rig.core.emitEvent("downloads", downloads({"downloading", "queued", "done"}));
    EXPECT_EQ(rig.model.downloadsLabel(), QString::fromUtf8("Downloads · 2"));
    rig.core.emitEvent("downloads", downloads({"done", "paused"}));
    EXPECT_EQ(rig.model.downloadsLabel(), "Downloads");
    rig.core.emitEvent("debrid", QJsonArray{QJsonObject{{"id", "rd"}}});
    EXPECT_TRUE(rig.model.cloudShown());
}

TEST(LibraryModelTest, KeysOpenTheSearchAndBackClosesIt) {
    LibraryRig rig;
    int keyboard = 0, button = 0;
    QObject::connect(&rig.model, &LibraryModel::focusKeyboard, [&] { ++keyboard; });
    QObject::connect(&rig.model, &LibraryModel::focusSearchButton, [&] { ++button; });
    EXPECT_FALSE(rig.model.onKey(Qt::Key_Space, " ", 0)) << "a space does not open the search";
    EXPECT_FALSE(rig.model.onKey(Qt::Key_Backspace, "", 0));
    EXPECT_TRUE(rig.model.onKey(Qt::Key_H, "h", 0));
    EXPECT_TRUE(rig.model.searching());
    EXPECT_EQ(keyboard, 0) << "typing opens the search without moving the focus";
    // The space refused while the search was closed is accepted now that "h" has opened it. The
    // label still reads "h", with no space inside the quotes.
    EXPECT_TRUE(rig.model.onKey(Qt::Key_Space, " ", 0));
    EXPECT_EQ(rig.model.searchLabel(), QString::fromUtf8("\"h\"  ·  Close"));
    EXPECT_TRUE(rig.model.onKey(Qt::Key_Backspace, "", 0));
    EXPECT_FALSE(rig.model.onKey(Qt::Key_O, "o", int(Qt::AltModifier)));
    // Sixty characters is the longest text accepted. The next letter is still reported as handled,
    // but the query stays at 60.
    rig.model.set(QString(60, 'x'));
    EXPECT_TRUE(rig.model.onKey(Qt::Key_Y, "y", 0)) << "consumed and dropped";
    EXPECT_EQ(rig.model.query().size(), 60);

    // The search is open here, so the refusal comes from the page being off screen; the same call
    // succeeds after setOnScreen(true).
    EXPECT_FALSE(rig.model.onBack()) << "not on screen";
    rig.model.setOnScreen(true);
    EXPECT_TRUE(rig.model.onBack());
    EXPECT_FALSE(rig.model.searching());
    EXPECT_EQ(rig.model.query(), "");
    EXPECT_EQ(button, 1);
    EXPECT_FALSE(rig.model.onBack());
    // Opening by the toggle asks for the keyboard focus, unlike the typed "h" above, which left
    // this count at 0.
    rig.model.toggleSearch();
    EXPECT_EQ(keyboard, 1);
    EXPECT_EQ(rig.model.searchLabel(), "Close search");
}

TEST(LibraryModelTest, EachPartNotifiesOnlyWhenItChanged) {
    LibraryRig rig;
    LibraryModel& m = rig.model;
    const QStringList parts{"filterChanged", "searchChanged", "bodyChanged", "shortcutsChanged",
                            "onScreenChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps share one model and run in this order, so each starts from what the earlier ones
    // left: "the same kind" is silent because the step before it already chose "series". Moving or
    // removing a step can change what later ones should fire.
    const Step steps[] = {
        {"a kind", [&] { m.setFilter("series"); }, {"filterChanged", "bodyChanged"}},
        {"the same kind", [&] { m.setFilter("series"); }, {}},
        {"the same library again",
         [&] { rig.core.emitEvent("library", rig.core.lastValues["library"]); },
         {}},
        {"a download starts",
         [&] {
             rig.core.emitEvent("downloads", QJsonArray{QJsonObject{{"status", "queued"}}});
         },
         {"shortcutsChanged"}},
        {"a letter opens the search and counts the matches",
         [&] { EXPECT_TRUE(m.onKey(Qt::Key_H, "h", 0)); },
         {"searchChanged", "bodyChanged"}},
        {"a text too long", [&] { EXPECT_FALSE(m.set(QString(61, 'x'))); }, {}},
        {"opening the open search", [&] { m.openSearch(); }, {}},
        {"the account signs in",
         [&] {
             // No welcome text is on the page at this point, yet bodyChanged fires, because the
             // hint belongs to that group and its wording depends on being signed in.
             rig.core.emitEvent("plenwick", QJsonObject{{"signedIn", true}});
         },
         {"bodyChanged"}},
        {"the page is shown", [&] { m.setOnScreen(true); }, {"onScreenChanged"}},
        {"back closes the search",
         [&] { EXPECT_TRUE(m.onBack()); },
         {"searchChanged", "bodyChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(m, parts, s.run), s.fired) << s.name;
}

} // namespace
} // namespace vt::library
