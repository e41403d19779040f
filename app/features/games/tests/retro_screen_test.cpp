// The retro screen's model on the scripted core and virtual time: one launch at a time, the
// describe request's debounce and its owner, the tabs, the search, the remembered view, the
// home's rows and the remote commands.

#include "features/games/retro_banner.h"
#include "features/games/retro_home.h"
#include "features/games/retro_library_view.h"
#include "features/games/retro_screen_model.h"
#include "features/games/retro_store.h"
#include "features/games/tests/retro_fixture.h"
#include "vantrel_names.h"

#include "features/ambient/ambient_controller.h"
#include "testing/feature_fakes.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace vt::games {
namespace {

using test::game;

struct FrontHost final : FeatureHost {
    void bringToFront() override { ++fronts; }
    int fronts = 0;
};

struct ScreenRig {
    vt::test::FeatureRig<vt::test::QuietNav, FrontHost> rig{QDateTime::currentDateTime()};
    void post(const QJsonObject& state) { rig.core.emitEvent("retro", state); }
    std::unique_ptr<RetroScreenModel> screen() {
        return std::make_unique<RetroScreenModel>(rig.env);
    }
};

QJsonObject library(int extraSnes = 0) {
    QJsonArray games{game("m", "Super Mario World", "snes", "Super Nintendo (SNES)"),
                     game("z", "Zelda", "snes", "Super Nintendo (SNES)", {{"lastPlayed", 1000}}),
                     game("s", "Sonic", "genesis", "Genesis", {{"completed", true}})};
    for (const QJsonValue& g :
         test::systemGames("snes", "Super Nintendo (SNES)", extraSnes, "Extra"))
        games.append(g);
    return test::state(games);
}

TEST(RetroScreen, ViewsFollowTheState) {
    ScreenRig r;
    auto s = r.screen();
    EXPECT_EQ(s->view(), "loading");
    r.post({{"installed", false}});
    EXPECT_EQ(s->view(), "missing");
    r.post(test::state({}, {{"folders", QJsonArray{}}}));
    EXPECT_EQ(s->view(), "setup");
    r.post(test::state({}));
    EXPECT_EQ(s->view(), "library"); // no games: home mode shows the library's empty panel
    r.post(library());
    EXPECT_EQ(s->view(), "home");
    // The reply of "retro.state" counts as a state too.
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_state), 1);
}

TEST(RetroScreen, OneLaunchAtATimeAndARefusalOpensTheDialog) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    QSignalSpy dialogs(s.get(), &RetroScreenModel::gameDialogRequested);
    s->quickPlay("m");
    s->quickPlay("m");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_launch), 1);
    EXPECT_FALSE(r.rig.core.lastCall(vt::names::cmd::retro_launch)->args.contains("slot"));
    ASSERT_TRUE(r.rig.core.answer(vt::names::cmd::retro_launch,
                                  tl::unexpected(QString("A game is already running."))));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0][0].toString(), "m");

    s->quickPlay("m", 3);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_launch)->args.value("slot").toInt(), 3);
    ASSERT_TRUE(r.rig.core.answer(vt::names::cmd::retro_launch, QJsonValue()));
    EXPECT_EQ(dialogs.size(), 1);

    // While a game runs every quick play pauses it.
    QJsonObject running = library();
    running.insert("running", QJsonObject{{"id", "z"}});
    r.post(running);
    s->quickPlay("m");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_launch), 2);
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_pause), 1);
    EXPECT_TRUE(ambient::AmbientController::of(r.rig.env).busy());
    EXPECT_EQ(s->banner()->kind(), "running");
    EXPECT_EQ(s->banner()->text(), "Zelda is still running.");
}

TEST(RetroScreen, LateRepliesReachNoScreen) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    s->openLibrary("all");
    s->library()->select("m");
    r.rig.clock.advanceMs(500);
    ASSERT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_describe), 1);
    s->quickPlay("m");
    s.reset();
    EXPECT_TRUE(r.rig.core.answer(vt::names::cmd::retro_launch, tl::unexpected(QString("no"))));
    EXPECT_TRUE(r.rig.core.answer(vt::names::cmd::retro_describe, QJsonValue()));
    // A new screen may launch at once.
    auto next = r.screen();
    next->quickPlay("m");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_launch), 2);
}

TEST(RetroScreen, DescribesWhereTheSelectionRests) {
    ScreenRig r;
    r.post(test::state(test::systemGames("nes", "NES", 12, "Game")));
    auto s = r.screen();
    s->openLibrary("all");
    for (int i = 1; i <= 10; ++i) {
        s->library()->select(QStringLiteral("nes%1").arg(i));
        r.rig.clock.advanceMs(100);
    }
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_describe), 0);
    r.rig.clock.advanceMs(400);
    ASSERT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_describe), 1);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_describe)->args.value("id").toString(),
              "nes10");
    // Once a screen's life.
    s->library()->select("nes9");
    s->library()->select("nes10");
    r.rig.clock.advanceMs(1000);
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_describe), 1);
    // A screen gone before the timer asks nothing.
    s->library()->select("nes3");
    s.reset();
    r.rig.clock.advanceMs(1000);
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_describe), 1);
}

TEST(RetroScreen, TabsSearchAndTheRememberedView) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    EXPECT_EQ(s->view(), "home");
    s->openLibrary("all");
    EXPECT_EQ(s->library()->tab(), "all");
    // Tabs: recent, all, genesis, snes; the channel keys wrap.
    s->library()->setTab("snes", false);
    s->library()->stepTab(1);
    EXPECT_EQ(s->library()->tab(), "recent");
    s->library()->stepTab(-1);
    EXPECT_EQ(s->library()->tab(), "snes");

    // A typed letter opens the search on "All games" and the 61st character is refused.
    EXPECT_TRUE(s->onKey(Qt::Key_M, "m", 0));
    EXPECT_TRUE(s->library()->searchOpen());
    EXPECT_EQ(s->library()->tab(), "all");
    EXPECT_EQ(s->library()->countLine(), "1 of 3 games");
    EXPECT_TRUE(s->library()->type(QString(60, 'a')));
    EXPECT_FALSE(s->library()->type(QString(61, 'a')));
    EXPECT_EQ(s->library()->query().size(), 60);
    EXPECT_TRUE(s->library()->noMatch());
    EXPECT_EQ(s->library()->noMatchHint(), "Try fewer letters.");
    s->library()->type("snes mario");
    EXPECT_EQ(s->library()->selectedId(), "m");
    EXPECT_EQ(s->library()->searchLabel(), "\"snes mario\"  ·  Close");
    s->library()->closeSearch();
    EXPECT_EQ(s->library()->tab(), "snes"); // the tab before the search

    s->library()->cycleSort();
    EXPECT_EQ(s->library()->sortLabelText(), "Sort: Recently played");
    s->library()->select("z");
    s.reset();

    auto again = r.screen();
    EXPECT_EQ(again->view(), "library");
    EXPECT_EQ(again->library()->tab(), "snes");
    EXPECT_EQ(again->library()->selectedId(), "z");
    EXPECT_EQ(again->library()->sortLabelText(), "Sort: Recently played");
    EXPECT_FALSE(again->library()->searchOpen());
}

TEST(RetroScreen, HomeRows) {
    ScreenRig r;
    r.post(library(17)); // 19 Super Nintendo games
    auto s = r.screen();
    const QVariantList rows = s->home()->rows();
    ASSERT_EQ(rows.size(), 3); // Genesis, Super Nintendo, Completed
    const QVariantMap genesis = rows[0].toMap(), snes = rows[1].toMap(), done = rows[2].toMap();
    EXPECT_EQ(genesis.value("linkTitle").toString(), "Open");
    EXPECT_EQ(snes.value("games").toList().size(), 18);
    EXPECT_EQ(snes.value("linkTitle").toString(), "See all");
    EXPECT_EQ(snes.value("linkSubtitle").toString(), "19 in Super Nintendo (SNES)");
    EXPECT_EQ(snes.value("games").toList()[0].toMap().value("id").toString(), "z"); // played first
    EXPECT_EQ(done.value("title").toString(), "Completed");
    EXPECT_EQ(s->home()->heroGames().size(), 1); // only Zelda was played
    EXPECT_EQ(s->home()->firstFocusKey(), "hero:z");

    r.post(test::state({game("a", "Only", "nes", "NES")}));
    EXPECT_EQ(s->home()->rows().size(), 1); // no "Completed" row
    EXPECT_EQ(s->home()->libraryCount(), "1 game");
    EXPECT_EQ(s->home()->heroGames()[0].toMap().value("caption").toString(), "NES");
}

TEST(RetroScreen, FirstRowInColumnsAndTheFirstFocusOncePerHome) {
    ScreenRig r;
    QJsonArray played;
    for (int i = 1; i <= 12; ++i)
        played.append(game(QStringLiteral("g%1").arg(i), QStringLiteral("Game %1").arg(i), "nes",
                           "NES", {{"lastPlayed", 1000 - i}}));
    r.post(test::state(played));
    auto s = r.screen();
    RetroHome* home = s->home();
    // The big tile, four columns of two (nine games) and "My games".
    const QVariantList columns = home->firstRow();
    ASSERT_EQ(columns.size(), 6);
    EXPECT_EQ(columns[0].toMap().value("kind").toString(), "big");
    EXPECT_EQ(columns[4].toMap().value("games").toList().size(), 2);
    EXPECT_EQ(columns[4].toMap().value("games").toList()[1].toMap().value("id").toString(), "g9");
    EXPECT_EQ(columns[5].toMap().value("kind").toString(), "link");

    // The selected game takes the first focus when it is in the first row, once a home.
    home->setGame("g3");
    EXPECT_EQ(home->firstFocusKey(), "hero:g3");
    home->tookFirstFocus();
    EXPECT_EQ(home->firstFocusKey(), "");
    r.post(test::state(played));
    EXPECT_EQ(home->firstFocusKey(), "") << "a new state keeps the focus where it is";
    s->openLibrary("all");
    s->goHome();
    EXPECT_EQ(home->firstFocusKey(), "hero:g3") << "the home shown again places it anew";
    home->setGame("g12"); // not among the first nine
    EXPECT_EQ(home->firstFocusKey(), "hero:g1");
}

TEST(RetroScreen, TheTileToFocusFollowsTheSelectionUntilItHasTheFocus) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    RetroLibraryView* lib = s->library();
    EXPECT_EQ(lib->focusTile(), "") << "the home shows";
    lib->select("z");
    s->openLibrary("snes");
    EXPECT_EQ(lib->focusTile(), "z");
    lib->setTab("genesis", true); // a tab change before the tile was built
    EXPECT_EQ(lib->focusTile(), "s");
    lib->tileFocused("m"); // another tile took the focus first: the request stands
    lib->tileFocused("s");
    EXPECT_EQ(lib->focusTile(), "");
    // The search's keyboard takes the focus instead of a tile asked for before.
    lib->backToGrid();
    lib->openSearch();
    EXPECT_EQ(lib->focusTile(), "");
    // Back from the details panel asks again, for the same tile.
    lib->closeSearch();
    EXPECT_TRUE(s->onBack(true));
    EXPECT_EQ(lib->focusTile(), lib->selectedId());
}

TEST(RetroScreen, ASecondClickWithin450MsPlaysAndAThirdCountsAsAFirst) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    RetroLibraryView* lib = s->library();
    s->openLibrary("all");
    lib->click("m");
    EXPECT_EQ(lib->selectedId(), "m");
    r.rig.clock.advanceMs(460);
    lib->click("m"); // too late: a first click again
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_launch), 0);
    r.rig.clock.advanceMs(200);
    lib->click("m");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_launch), 1);
    r.rig.core.answer(vt::names::cmd::retro_launch, QJsonValue());
    r.rig.clock.advanceMs(100);
    lib->click("m"); // the third click starts nothing
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_launch), 1);
    // Clicks on two games are two first clicks.
    r.rig.clock.advanceMs(1000);
    lib->click("s");
    lib->click("z");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_launch), 1);
    EXPECT_EQ(lib->selectedId(), "z");
}

TEST(RetroScreen, TheEmptyLibrarySaysWhichRomFolderIsntThere) {
    ScreenRig r;
    QTemporaryDir there;
    const QString gone = there.path() + "/unplugged";
    auto s = r.screen();
    RetroLibraryView* lib = s->library();
    QSignalSpy spy(lib, &RetroLibraryView::libraryChanged);
    const auto folders = [&](QJsonArray list, bool scanning = false) {
        r.post(test::state({}, {{"folders", list}, {"scanning", scanning}}));
    };
    folders({there.path()});
    EXPECT_EQ(lib->emptyTitle(), "No games found yet");
    EXPECT_TRUE(lib->emptyHint().startsWith("Put each game in its system's folder"));

    folders({there.path(), gone});
    EXPECT_EQ(lib->emptyTitle(), "A ROM folder isn't there");
    EXPECT_TRUE(lib->emptyHint().startsWith("Vantrel can't find " + gone + ". "));
    EXPECT_FALSE(lib->emptyHint().contains("system's folder"));
    folders({gone, gone + "2"});
    EXPECT_EQ(lib->emptyTitle(), "Some ROM folders aren't there");
    EXPECT_TRUE(lib->emptyHint().contains(gone + ", " + gone + "2"));
    // A scan in progress says so before anything else.
    folders({gone}, true);
    EXPECT_EQ(lib->emptyTitle(), "Looking for games…");

    // The folder back (the drive plugged in): the next state, after a scan, counts it again.
    ASSERT_TRUE(QDir().mkpath(gone));
    folders({gone});
    EXPECT_EQ(lib->emptyTitle(), "No games found yet");
    EXPECT_GE(spy.count(), 5);
}

TEST(RetroScreen, CommandsByView) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    QSignalSpy dialogs(s.get(), &RetroScreenModel::gameDialogRequested);
    using input::RemoteCommand;
    QSignalSpy settles(s.get(), &RetroScreenModel::settleRequested);
    s->home()->setGame("s");
    EXPECT_TRUE(s->remoteCommand(RemoteCommand::menu));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0][0].toString(), "s");
    EXPECT_FALSE(s->remoteCommand(RemoteCommand::playPause));
    EXPECT_FALSE(s->onBack(false)); // Back on the home pops the route
    EXPECT_TRUE(s->remoteCommand(RemoteCommand::channelUp));
    EXPECT_EQ(s->view(), "library");
    EXPECT_EQ(s->library()->tab(), "all");
    EXPECT_TRUE(s->remoteCommand(RemoteCommand::channelUp));
    EXPECT_EQ(s->library()->tab(), "genesis");
    EXPECT_TRUE(s->remoteCommand(RemoteCommand::search));
    EXPECT_EQ(settles.size(), 5) << "each command first ends the view's scrolling";
    EXPECT_TRUE(s->library()->searchOpen());
    EXPECT_TRUE(s->onBack(false));
    EXPECT_FALSE(s->library()->searchOpen());
    EXPECT_TRUE(s->onBack(false));
    EXPECT_EQ(s->view(), "home");
}

TEST(RetroScreen, EndedSessionsBringTheWindowBack) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    r.rig.core.emitEvent("retroEnded", QJsonValue());
    EXPECT_EQ(r.rig.host.fronts, 1);
}

} // namespace
} // namespace vt::games
