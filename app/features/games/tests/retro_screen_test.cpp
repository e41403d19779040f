// The retro screen's model on the scripted core and virtual time: one launch at a time, the
// describe request's debounce and its owner, the tabs, the search, the remembered view, the
// home's rows and the remote commands.

#include "retro_fixture.h"
#include "retro_screen_model.h"
#include "retro_store.h"

#include "ambient_controller.h"
#include "feature_fakes.h"

#include <QSignalSpy>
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
    EXPECT_EQ(r.rig.core.callsOf("retro.state"), 1);
}

TEST(RetroScreen, OneLaunchAtATimeAndARefusalOpensTheDialog) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    QSignalSpy dialogs(s.get(), &RetroScreenModel::gameDialogRequested);
    s->quickPlay("m");
    s->quickPlay("m");
    EXPECT_EQ(r.rig.core.callsOf("retro.launch"), 1);
    EXPECT_FALSE(r.rig.core.lastCall("retro.launch")->args.contains("slot"));
    ASSERT_TRUE(
        r.rig.core.answer("retro.launch", tl::unexpected(QString("A game is already running."))));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0][0].toString(), "m");

    s->quickPlay("m", 3);
    EXPECT_EQ(r.rig.core.lastCall("retro.launch")->args.value("slot").toInt(), 3);
    ASSERT_TRUE(r.rig.core.answer("retro.launch", QJsonValue()));
    EXPECT_EQ(dialogs.size(), 1);

    // While a game runs every quick play pauses it.
    QJsonObject running = library();
    running.insert("running", QJsonObject{{"id", "z"}});
    r.post(running);
    s->quickPlay("m");
    EXPECT_EQ(r.rig.core.callsOf("retro.launch"), 2);
    EXPECT_EQ(r.rig.core.callsOf("retro.pause"), 1);
    EXPECT_TRUE(ambient::AmbientController::of(r.rig.env).busy());
    EXPECT_EQ(s->banner(), "running");
    EXPECT_EQ(s->bannerText(), "Zelda is still running.");
}

TEST(RetroScreen, LateRepliesReachNoScreen) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    s->openLibrary("all");
    s->select("m");
    r.rig.clock.advanceMs(500);
    ASSERT_EQ(r.rig.core.callsOf("retro.describe"), 1);
    s->quickPlay("m");
    s.reset();
    EXPECT_TRUE(r.rig.core.answer("retro.launch", tl::unexpected(QString("no"))));
    EXPECT_TRUE(r.rig.core.answer("retro.describe", QJsonValue()));
    // A new screen may launch at once.
    auto next = r.screen();
    next->quickPlay("m");
    EXPECT_EQ(r.rig.core.callsOf("retro.launch"), 2);
}

TEST(RetroScreen, DescribesWhereTheSelectionRests) {
    ScreenRig r;
    r.post(test::state(test::systemGames("nes", "NES", 12, "Game")));
    auto s = r.screen();
    s->openLibrary("all");
    for (int i = 1; i <= 10; ++i) {
        s->select(QStringLiteral("nes%1").arg(i));
        r.rig.clock.advanceMs(100);
    }
    EXPECT_EQ(r.rig.core.callsOf("retro.describe"), 0);
    r.rig.clock.advanceMs(400);
    ASSERT_EQ(r.rig.core.callsOf("retro.describe"), 1);
    EXPECT_EQ(r.rig.core.lastCall("retro.describe")->args.value("id").toString(), "nes10");
    // Once a screen's life.
    s->select("nes9");
    s->select("nes10");
    r.rig.clock.advanceMs(1000);
    EXPECT_EQ(r.rig.core.callsOf("retro.describe"), 1);
    // A screen gone before the timer asks nothing.
    s->select("nes3");
    s.reset();
    r.rig.clock.advanceMs(1000);
    EXPECT_EQ(r.rig.core.callsOf("retro.describe"), 1);
}

TEST(RetroScreen, TabsSearchAndTheRememberedView) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    EXPECT_EQ(s->view(), "home");
    s->openLibrary("all");
    EXPECT_EQ(s->tab(), "all");
    // Tabs: recent, all, genesis, snes; the channel keys wrap.
    s->setTab("snes", false);
    s->stepTab(1);
    EXPECT_EQ(s->tab(), "recent");
    s->stepTab(-1);
    EXPECT_EQ(s->tab(), "snes");

    // A typed letter opens the search on "All games" and the 61st character is refused.
    EXPECT_TRUE(s->onKey(Qt::Key_M, "m", 0));
    EXPECT_TRUE(s->searchOpen());
    EXPECT_EQ(s->tab(), "all");
    EXPECT_EQ(s->countLine(), "1 of 3 games");
    EXPECT_TRUE(s->type(QString(60, 'a')));
    EXPECT_FALSE(s->type(QString(61, 'a')));
    EXPECT_EQ(s->query().size(), 60);
    EXPECT_TRUE(s->noMatch());
    EXPECT_EQ(s->noMatchHint(), "Try fewer letters.");
    s->type("snes mario");
    EXPECT_EQ(s->selectedId(), "m");
    EXPECT_EQ(s->searchLabel(), "\"snes mario\"  ·  Close");
    s->closeSearch();
    EXPECT_EQ(s->tab(), "snes"); // the tab before the search

    s->cycleSort();
    EXPECT_EQ(s->sortLabelText(), "Sort: Recently played");
    s->select("z");
    s.reset();

    auto again = r.screen();
    EXPECT_EQ(again->view(), "library");
    EXPECT_EQ(again->tab(), "snes");
    EXPECT_EQ(again->selectedId(), "z");
    EXPECT_EQ(again->sortLabelText(), "Sort: Recently played");
    EXPECT_FALSE(again->searchOpen());
}

TEST(RetroScreen, HomeRows) {
    ScreenRig r;
    r.post(library(17)); // 19 Super Nintendo games
    auto s = r.screen();
    const QVariantList rows = s->homeRows();
    ASSERT_EQ(rows.size(), 3); // Genesis, Super Nintendo, Completed
    const QVariantMap genesis = rows[0].toMap(), snes = rows[1].toMap(), done = rows[2].toMap();
    EXPECT_EQ(genesis.value("linkTitle").toString(), "Open");
    EXPECT_EQ(snes.value("games").toList().size(), 18);
    EXPECT_EQ(snes.value("linkTitle").toString(), "See all");
    EXPECT_EQ(snes.value("linkSubtitle").toString(), "19 in Super Nintendo (SNES)");
    EXPECT_EQ(snes.value("games").toList()[0].toMap().value("id").toString(), "z"); // played first
    EXPECT_EQ(done.value("title").toString(), "Completed");
    EXPECT_EQ(s->heroGames().size(), 1); // only Zelda was played
    EXPECT_EQ(s->firstFocusId(), "z");

    r.post(test::state({game("a", "Only", "nes", "NES")}));
    EXPECT_EQ(s->homeRows().size(), 1); // no "Completed" row
    EXPECT_EQ(s->libraryCount(), "1 game");
    EXPECT_EQ(s->heroGames()[0].toMap().value("caption").toString(), "NES");
}

TEST(RetroScreen, CommandsByView) {
    ScreenRig r;
    r.post(library());
    auto s = r.screen();
    QSignalSpy dialogs(s.get(), &RetroScreenModel::gameDialogRequested);
    EXPECT_FALSE(s->onCommand("menu", true)); // a popup is open
    s->setHomeGame("s");
    EXPECT_TRUE(s->onCommand("menu", false));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0][0].toString(), "s");
    EXPECT_FALSE(s->onCommand("playPause", false));
    EXPECT_FALSE(s->onBack(false)); // Back on the home pops the route
    EXPECT_TRUE(s->onCommand("channelUp", false));
    EXPECT_EQ(s->view(), "library");
    EXPECT_EQ(s->tab(), "all");
    EXPECT_TRUE(s->onCommand("channelUp", false));
    EXPECT_EQ(s->tab(), "genesis");
    EXPECT_TRUE(s->onCommand("search", false));
    EXPECT_TRUE(s->searchOpen());
    EXPECT_TRUE(s->onBack(false));
    EXPECT_FALSE(s->searchOpen());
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
