// The Home layout page and its collections panel on a scripted core and a virtual clock: the
// layouts they store, one at a time, the reload after a reset and the panel's texts.

#include "features/collections/collections.h"
#include "features/settings/collections_panel_model.h"
#include "features/settings/home_settings_model.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using input::test::FakeClock;
using input::test::FakeCore;

// Runs the Home layout model and the collections panel on a fake core, checking what they send and
// what they show after a reply. The layout model loads its rows with home_rows; an edit changes
// them at once and stores the whole layout with home_setLayout, one call at a time. The
// collections panel reads its list through a shared Collections object and has it refreshed after
// a successful change. Calls with a prepared entry in core.replies are answered without the test's
// help, while others wait in core.pending until the test answers them.
QJsonObject row(const char* key, const char* title, const char* defaultTitle, bool hidden) {
    return {{"key", key},
            {"title", title},
            {"defaultTitle", defaultTitle},
            {"addonName", "Cinemeta"},
            {"hidden", hidden}};
}

// Three rows: a plain one, one renamed and one hidden.
QJsonArray threeRows() {
    // Several tests rely on these places: row 0 is plain, row 1 has a title that differs from its
    // default, and row 2 is hidden. The layout for the untouched list therefore has one entry
    // under names and one under hidden.
    return {row("cin:movie:top", "Popular movies", "Popular movies", false),
            row("cin:series:top", "Mine", "Popular series", false),
            row("cin:movie:year", "By year", "By year", true)};
}

// QJsonObject writes its keys in sorted order, so equal objects give equal text however they were
// built. A value that is not an object becomes {}.
std::string text(const QJsonValue& v) {
    return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
}

// The model is declared after the core and clock it works on, so it is built after them and
// destroyed before them.
struct HomeRig {
    FakeCore core;
    FakeClock clock;
    HomeSettingsModel model{core, clock};

    explicit HomeRig(const QJsonArray& rows = threeRows()) {
        // start() asks for the rows and the next line answers that call, so a test begins with a
        // loaded list and one home_rows call already counted.
        model.start();
        answer(vt::names::cmd::home_rows, rows);
    }
    // Answers the oldest pending call of that command; false when there is none.
    bool answer(const QString& command, tl::expected<QJsonValue, QString> reply = QJsonValue()) {
        for (auto it = core.pending.begin(); it != core.pending.end(); ++it) {
            if (it->first != command) continue;
            // The callback is moved out and its entry erased before it runs. A reply may queue the
            // next call, and that would change the container the iterator points into.
            auto done = std::move(it->second);
            core.pending.erase(it);
            done(std::move(reply));
            return true;
        }
        return false;
    }
    // The layouts "home.setLayout" was called with, in order.
    std::vector<std::string> layouts() const {
        // Reads the record of calls made, not the waiting ones, so answered layouts stay in the
        // result and a test can tell that a second one was sent.
        std::vector<std::string> out;
        for (const auto& c : core.calls)
            if (c.command == vt::names::cmd::home_setLayout)
                out.push_back(text(c.args.value("layout")));
        return out;
    }
};

TEST(HomeSettingsTest, EveryEditStoresTheWholeLayoutWithNamesOnlyForRenamedRows) {
    const std::string order = R"("order":["cin:movie:top","cin:series:top","cin:movie:year"])";
    struct Case {
        const char* what;
        std::function<void(HomeSettingsModel&)> edit;
        std::string layout;
    };
    // A layout lists the keys in order, the hidden keys and the names that differ from the
    // default. Moving row 1 up and row 0 down swap the same pair, so both expect the same text. A
    // blank name, an empty one and the default typed out drop the entry from names, since the row
    // then shows its default again.
    const Case cases[] = {
        {"move up", [](auto& m) { m.move(1, -1); },
         R"({"order":["cin:series:top","cin:movie:top","cin:movie:year"],"hidden":["cin:movie:year"],"names":{"cin:series:top":"Mine"}})"},
        {"move down", [](auto& m) { m.move(0, 1); },
         R"({"order":["cin:series:top","cin:movie:top","cin:movie:year"],"hidden":["cin:movie:year"],"names":{"cin:series:top":"Mine"}})"},
        {"hide", [](auto& m) { m.toggle(0); },
         "{" + order +
             R"(,"hidden":["cin:movie:top","cin:movie:year"],"names":{"cin:series:top":"Mine"}})"},
        {"show", [](auto& m) { m.toggle(2); },
         "{" + order + R"(,"hidden":[],"names":{"cin:series:top":"Mine"}})"},
        {"rename, trimmed", [](auto& m) { m.rename(0, QString("  Top picks ")); },
         "{" + order +
             R"(,"hidden":["cin:movie:year"],"names":{"cin:movie:top":"Top picks","cin:series:top":"Mine"}})"},
        {"a blank name", [](auto& m) { m.rename(1, QString("   ")); },
         "{" + order + R"(,"hidden":["cin:movie:year"],"names":{}})"},
        {"Use the default", [](auto& m) { m.rename(1, QString("")); },
         "{" + order + R"(,"hidden":["cin:movie:year"],"names":{}})"},
        {"typing the default", [](auto& m) { m.rename(1, QString("Popular series")); },
         "{" + order + R"(,"hidden":["cin:movie:year"],"names":{}})"},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case is needed: a second edit on the same model would wait for the
        // first reply and not appear in layouts().
        HomeRig rig;
        c.edit(rig.model);
        // The bridge carries the layout as a QJsonObject: its keys go in their sorted order.
        const QJsonValue expected =
            QJsonDocument::fromJson(QByteArray::fromStdString(c.layout)).object();
        EXPECT_EQ(rig.layouts(), std::vector<std::string>{text(expected)}) << c.what;
    }
}

TEST(HomeSettingsTest, NothingIsStoredForMovesPastTheEndsOrACancelledRename) {
    HomeRig rig;
    rig.model.move(0, -1);
    rig.model.move(2, 1);
    // An invalid QVariant and a null pointer both stand for a cancelled rename. They differ from
    // an empty string, which does store a layout because it brings back the default name.
    rig.model.rename(0, QVariant());
    rig.model.rename(0, QVariant::fromValue(nullptr));
    EXPECT_TRUE(rig.layouts().empty());
}

TEST(HomeSettingsTest, LinesShowPositionDetailAndWhichArrowsWork) {
    HomeRig rig;
    const auto& entries = rig.model.rowList()->entries();
    ASSERT_EQ(entries.size(), 3);
    // The row data is copied here, so these maps keep the first order when the rows move further
    // down.
    const QVariantMap first = entries[0].data, renamed = entries[1].data, hidden = entries[2].data;
    EXPECT_EQ(first.value("detail").toString(), "Cinemeta");
    EXPECT_EQ(renamed.value("detail").toString(),
              QString::fromUtf8("Cinemeta · was \"Popular series\""));
    // The hidden row has its default title, so its detail has no "was" part.
    EXPECT_EQ(hidden.value("detail").toString(), QString::fromUtf8("Cinemeta · hidden"));
    EXPECT_EQ(renamed.value("companionTitle").toString(), "2. Mine");
    EXPECT_TRUE(first.value("first").toBool());
    EXPECT_FALSE(first.value("last").toBool());
    EXPECT_TRUE(hidden.value("last").toBool());

    // Moving row 2 up gives top, year, series. The year row is now at index 1 with position 2,
    // counted from 1, and the series row takes over the last mark.
    rig.model.move(2, -1); // the moved row carries its key; positions follow the order
    EXPECT_EQ(rig.model.rowList()->entries()[1].key, "cin:movie:year");
    EXPECT_EQ(rig.model.rowList()->entries()[1].data.value("position").toInt(), 2);
    EXPECT_TRUE(rig.model.rowList()->entries()[2].data.value("last").toBool());

    // A lone row is first and last at once, so neither arrow has anywhere to go.
    HomeRig single(QJsonArray{row("a:movie:x", "X", "X", false)});
    const QVariantMap only = single.model.rowList()->entries()[0].data;
    EXPECT_TRUE(only.value("first").toBool());
    EXPECT_TRUE(only.value("last").toBool());
}

TEST(HomeSettingsTest, OneLayoutInFlightAndOnlyTheNewestWaits) {
    HomeRig rig;
    // The first edit is sent and occupies the one slot. The other two change the model straight
    // away but send nothing, and layout() read after them holds the move, the hidden row and the
    // new name together.
    rig.model.move(1, -1);
    rig.model.toggle(0);
    rig.model.rename(2, QString("Old ones"));
    ASSERT_EQ(rig.layouts().size(), 1u) << "the later edits wait for the first reply";
    const QJsonObject newest = rig.model.layout();
    ASSERT_TRUE(
        rig.answer(vt::names::cmd::home_setLayout, tl::unexpected(QString("Couldn't save."))));
    ASSERT_EQ(rig.layouts().size(), 2u) << "a failed reply still lets the next go";
    // The waiting layout is the newest state, so one call covers both later edits and the state
    // between them is not sent. The second reply then finds nothing left to store.
    EXPECT_EQ(rig.layouts()[1], text(newest));
    ASSERT_TRUE(rig.answer(vt::names::cmd::home_setLayout));
    EXPECT_EQ(rig.layouts().size(), 2u);
}

TEST(HomeSettingsTest, ResetStoresEmptyAndReloadsAfterBothTheReplyAnd300Ms) {
    // The reply first, then the time.
    {
        HomeRig rig;
        // A reset stores an empty layout and empties the list until the rows come back. The count
        // of 1 checked further down is the load from the rig's own start.
        rig.model.reset();
        EXPECT_EQ(rig.layouts(), std::vector<std::string>{"{}"});
        EXPECT_TRUE(rig.model.loading());
        EXPECT_EQ(rig.model.rowList()->count(), 0);
        ASSERT_TRUE(rig.answer(vt::names::cmd::home_setLayout));
        // With the reply already in, time alone holds the reload back: still one load at 299 ms,
        // the second at 300 ms.
        rig.clock.advanceMs(299);
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::home_rows), 1);
        rig.clock.advanceMs(1);
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::home_rows), 2);
        ASSERT_TRUE(rig.answer(vt::names::cmd::home_rows, threeRows()));
        EXPECT_TRUE(rig.model.hasRows());
    }
    // The time first: the reload waits for the reply, which waits behind an edit in flight.
    {
        HomeRig rig;
        // This edit takes the slot, so the reset's empty layout has to wait and the count stays at
        // 1.
        rig.model.toggle(0);
        rig.model.reset();
        EXPECT_EQ(rig.layouts().size(), 1u);
        rig.clock.advanceMs(1000);
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::home_rows), 1);
        // The first reply belongs to the toggle. It lets the {} go out but must not start the
        // reload, because the reset has not been stored yet.
        ASSERT_TRUE(rig.answer(vt::names::cmd::home_setLayout));
        EXPECT_EQ(rig.layouts().back(), "{}");
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::home_rows), 1);
        // This reply is the reset's own. The 300 ms are long over, so the reload follows at once
        // without moving the clock.
        ASSERT_TRUE(rig.answer(vt::names::cmd::home_setLayout));
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::home_rows), 2);
    }
}

TEST(HomeSettingsTest, AFailedLoadShowsItsTextAndNoEditor) {
    FakeCore core;
    FakeClock clock;
    // The prepared reply answers inside start(). HomeRig is not used because it expects a waiting
    // call and fills in rows.
    core.replies[vt::names::cmd::home_rows] = tl::unexpected(QString("Couldn't load your addons."));
    HomeSettingsModel model{core, clock};
    model.start();
    EXPECT_EQ(model.error(), "Couldn't load your addons.");
    EXPECT_FALSE(model.hasRows());
    EXPECT_FALSE(model.loading());
    // With no rows loaded an edit must send nothing, or it would store a layout built from an
    // empty list.
    model.move(0, 1);
    EXPECT_EQ(core.callsOf(vt::names::cmd::home_setLayout), 0);
}

TEST(HomeSettingsTest, HoverSwitchesSendTheOppositeOfWhatTheyShow) {
    HomeRig rig;
    // Before settings arrive, previews count as on and trailers as off.
    EXPECT_TRUE(rig.model.previewsOn());
    EXPECT_FALSE(rig.model.trailersOn());
    QSignalSpy spy(&rig.model, &HomeSettingsModel::settingsChanged);
    // The event reverses both defaults, so the values sent below have to come from what is shown
    // now: previews are off and send true, trailers are on and send false. Two changed fields
    // still give one signal.
    rig.core.emitEvent("playerSettings",
                       QJsonObject{{"hoverPreviews", false}, {"hoverTrailers", true}});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(rig.model.previewsOn());
    rig.model.togglePreviews();
    rig.model.toggleTrailers();
    ASSERT_EQ(rig.core.sent.size(), 2u);
    EXPECT_EQ(text(rig.core.sent[0].args), R"({"key":"hoverPreviews","value":true})");
    EXPECT_EQ(text(rig.core.sent[1].args), R"({"key":"hoverTrailers","value":false})");
}

// ---- collections panel ---------------------------------------------------------------------

struct PanelRig {
    FakeCore core;
    collections::Collections collections{core};
    CollectionsPanelModel panel{core, collections};
    // The first pack has neither name nor url, which brings out the fallback title and the shorter
    // subtitle. The second has both, with markup in the name that has to come through as plain
    // text.
    QJsonObject list{{"builtin", true},
                     {"tmdb", true},
                     {"packs", QJsonArray{QJsonObject{{"id", "p1"}, {"folders", 3}},
                                          QJsonObject{{"id", "p2"},
                                                      {"name", "Ghibli <b>"},
                                                      {"folders", 12},
                                                      {"url", "https://example.test/c.json"}}}}};
    // The reply is set before a test calls panel.start(), so the list is there as soon as that
    // call returns.
    PanelRig() { core.replies[vt::names::cmd::collections_list] = QJsonValue(list); }
};

TEST(CollectionsPanelTest, BeforeTheFirstReplyTheSwitchIsOnAndAsksForAKey) {
    FakeCore core;
    collections::Collections collections{core};
    CollectionsPanelModel panel{core, collections};
    panel.start();
    // No reply is prepared, so the request stays waiting and the checks below see the panel's
    // defaults: the switch on, no packs and the longer text about the key.
    EXPECT_EQ(core.callsOf(vt::names::cmd::collections_list), 1);
    EXPECT_TRUE(panel.builtinOn());
    EXPECT_EQ(panel.builtinSubtitle(),
              QString::fromUtf8("The collections Vantrel comes with. They need a TMDB key "
                                "(Settings › TMDB) to find their titles."));
    EXPECT_TRUE(panel.packs().isEmpty());
}

TEST(CollectionsPanelTest, PacksAreListedByNameFoldersAndLink) {
    PanelRig rig;
    rig.panel.start();
    EXPECT_EQ(rig.panel.builtinSubtitle(), "The collections Vantrel comes with.");
    const QVariantList packs = rig.panel.packs();
    ASSERT_EQ(packs.size(), 2);
    EXPECT_EQ(packs[0].toMap().value("title").toString(), "Imported collections");
    EXPECT_EQ(packs[0].toMap().value("subtitle").toString(), "3 folders");
    EXPECT_EQ(packs[1].toMap().value("title").toString(), "Ghibli <b>");
    EXPECT_EQ(packs[1].toMap().value("subtitle").toString(),
              QString::fromUtf8("12 folders  ·  https://example.test/c.json"));

    // The later refresh goes through the shared Collections object, not the panel, and the panel
    // still has to follow the new list.
    rig.core.replies[vt::names::cmd::collections_list] =
        QJsonValue(QJsonObject{{"builtin", false}});
    rig.collections.refresh();
    EXPECT_FALSE(rig.panel.builtinOn());
}

TEST(CollectionsPanelTest, EachChangeIsFollowedByOneRefreshAndAFailedOneByNone) {
    struct Case {
        const char* command;
        std::function<void(CollectionsPanelModel&)> act;
        bool ok;
        std::string args;
    };
    const Case cases[] = {
        {vt::names::cmd::collections_setBuiltin, [](auto& p) { p.toggleBuiltin(); }, true,
         R"({"on":false})"},
        {vt::names::cmd::collections_setBuiltin, [](auto& p) { p.toggleBuiltin(); }, false,
         R"({"on":false})"},
        {vt::names::cmd::collections_remove, [](auto& p) { p.remove("p2"); }, true,
         R"({"pack":"p2"})"},
        {vt::names::cmd::collections_remove, [](auto& p) { p.remove("p2"); }, false,
         R"({"pack":"p2"})"},
    };
    for (const Case& c : cases) {
        PanelRig rig;
        rig.panel.start();
        // start() has loaded the list once, so the later check compares against this count.
        const int before = rig.core.callsOf(vt::names::cmd::collections_list);
        // The prepared reply makes the whole exchange finish inside the call to act(). On success
        // the last recorded call is the list refresh; on failure it is the change itself, with no
        // refresh after it.
        rig.core.replies[c.command] = c.ok ? tl::expected<QJsonValue, QString>(QJsonValue())
                                           : tl::unexpected(QString("Couldn't change that."));
        c.act(rig.panel);
        ASSERT_EQ(rig.core.calls.back().command == vt::names::cmd::collections_list, c.ok)
            << c.command;
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::collections_list) - before, c.ok ? 1 : 0)
            << c.command;
        for (const auto& call : rig.core.calls) {
            if (call.command == c.command) {
                EXPECT_EQ(text(call.args), c.args);
            }
        }
        EXPECT_EQ(rig.panel.message(), "") << "a switch or removal shows no message";
    }
}

TEST(CollectionsPanelTest, ImportShowsWhatItAddedOrTheCoresSentence) {
    PanelRig rig;
    rig.panel.start();
    QSignalSpy cleared(&rig.panel, &CollectionsPanelModel::fieldCleared);

    // Text of nothing but spaces is treated as empty, and the surrounding spaces of a real link
    // are trimmed before it is sent.
    rig.panel.importText("   ");
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::collections_import), 0)
        << "a blank field sends nothing";

    rig.panel.importText("  https://example.test/c.json ");
    // No reply is prepared for the import, so the panel stays busy. That is the state in which the
    // second importText() has to be ignored.
    EXPECT_TRUE(rig.panel.busy());
    EXPECT_EQ(rig.panel.importLabel(), QString::fromUtf8("Importing…"));
    rig.panel.importText("again"); // no second import while one runs
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::collections_import), 1);
    EXPECT_EQ(text(rig.core.calls.back().args), R"({"input":"https://example.test/c.json"})");
    const int lists = rig.core.callsOf(vt::names::cmd::collections_list);
    // The import is the last waiting call. Its callback is taken out first because running it
    // makes the panel request the list again.
    auto done = std::move(rig.core.pending.back().second);
    rig.core.pending.pop_back();
    done(QJsonValue(QJsonObject{{"name", "Studios"}, {"folders", 7}}));
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::collections_list), lists + 1);
    EXPECT_EQ(rig.panel.message(), "Added \"Studios\" with 7 folders. They're on Home now.");
    EXPECT_FALSE(rig.panel.messageIsError());
    EXPECT_FALSE(rig.panel.busy());
    EXPECT_EQ(cleared.count(), 1);

    // The failed import is answered within the call itself, so the panel is no longer busy when
    // importText() returns. The core's sentence is shown as an error, and neither the field nor
    // the list is touched.
    rig.core.replies[vt::names::cmd::collections_import] =
        tl::unexpected(QString("That file is too big."));
    rig.panel.importText("{\"big\": true}");
    EXPECT_EQ(rig.panel.message(), "That file is too big.");
    EXPECT_TRUE(rig.panel.messageIsError());
    EXPECT_FALSE(rig.panel.busy());
    EXPECT_EQ(rig.panel.importLabel(), "Import");
    EXPECT_EQ(cleared.count(), 1) << "a failed import keeps the field's text";
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::collections_list), lists + 1);
}

} // namespace
} // namespace vt::settings
