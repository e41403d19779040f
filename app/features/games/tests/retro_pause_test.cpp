// The pause menu: the listener that pushes one menu per pause and closes the menus when the
// game ends, and the menu's model: its texts, one resume for two presses, Back by mode, the
// hand-over after the frames, the quit, the discs, and closes that pop only the menu's own
// route.

#include "features/games/retro_menu_routes.h"
#include "features/games/retro_pause.h"
#include "features/games/retro_pause_model.h"
#include "features/games/retro_settings_route.h"
#include "features/games/retro_store.h"
#include "vantrel_names.h"

#include "features/games/tests/retro_fixture.h"
#include "testing/feature_fakes.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vt::games {
namespace {

// A route of any kind, for the stack under the menus.
class KindRoute final : public AppRoute {
  public:
    explicit KindRoute(RouteKind::Kind kind) : kind_(kind) {}
    RouteKind::Kind kind() const override { return kind_; }
    QString identity() const override { return RouteKind::name(kind_); }

  private:
    RouteKind::Kind kind_;
};

// A navigation stack with the main route at the bottom, as the program's keeps it.
class RouteStackNav final : public vt::test::QuietNav {
  public:
    RouteStackNav() { stack.push_back(std::make_unique<KindRoute>(RouteKind::main)); }
    bool isTop(qint64 seq) const override { return stack.back()->seq() == seq; }
    RouteKind::Kind topKind() const override { return stack.back()->kind(); }
    QList<RouteKind::Kind> stackKinds() const override {
        QList<RouteKind::Kind> kinds;
        for (const auto& r : stack)
            kinds.append(r->kind());
        return kinds;
    }
    void push(AppRoute* route) override { stack.emplace_back(route); }
    void pop() override {
        if (stack.size() > 1) stack.pop_back();
    }
    void pushKind(RouteKind::Kind kind) { push(new KindRoute(kind)); }
    AppRoute* top() const { return stack.back().get(); }

    std::vector<std::unique_ptr<AppRoute>> stack;
};

struct PauseRig {
    vt::test::FeatureRig<RouteStackNav> rig{QDateTime::currentDateTime()};
    RetroStore& store = RetroStore::of(rig.env);
    PauseRig() {
        rig.core.emitEvent("retro", test::state({test::game("mario", "Super Mario World", "snes",
                                                            "Super Nintendo")}));
    }
    void pause(QJsonObject event) { rig.core.emitEvent("retroPause", event); }
    RetroPauseRoute* menu() const { return qobject_cast<RetroPauseRoute*>(rig.nav.top()); }
    // A model over the menu on top.
    std::unique_ptr<RetroPauseModel> model() {
        auto m = std::make_unique<RetroPauseModel>(rig.env);
        m->setRoute(rig.nav.top());
        rig.core.answer(vt::names::cmd::retro_slots, QJsonArray{});
        return m;
    }
};

TEST(RetroPause, OneMenuAPauseAndTheEventsFields) {
    PauseRig r;
    r.pause({{"id", "mario"},
             {"system", "snes"},
             {"screenshot", QJsonValue()},
             {"discs", QJsonArray{"One", "Two", "Three"}},
             {"disc", 1.7},
             {"stats", true}});
    ASSERT_TRUE(r.menu());
    EXPECT_EQ(r.menu()->gameId(), "mario");
    EXPECT_EQ(r.menu()->screenshot(), "");
    EXPECT_EQ(r.menu()->discs(), QStringList({"One", "Two", "Three"}));
    EXPECT_EQ(r.menu()->disc(), 1);
    EXPECT_TRUE(RetroPause::of(r.rig.env).stats());

    // Again with the menu on top: the core only hears that it shows; "stats" other than true
    // reads off.
    r.pause({{"id", "mario"}, {"stats", "yes"}});
    EXPECT_EQ(r.rig.nav.stack.size(), 2u);
    EXPECT_EQ(r.rig.core.sentCount(vt::names::cmd::retro_pauseShown), 1);
    EXPECT_FALSE(RetroPause::of(r.rig.env).stats());

    // Over a screen opened from the menu, a second menu.
    r.rig.nav.pushKind(RouteKind::retroOptions);
    r.pause({{"id", "mario"}});
    EXPECT_EQ(r.rig.nav.stackKinds(), QList({RouteKind::main, RouteKind::retroPause,
                                             RouteKind::retroOptions, RouteKind::retroPause}));
    EXPECT_EQ(r.menu()->system(), "");
    EXPECT_EQ(r.menu()->disc(), 0);
}

TEST(RetroPause, TheGamesEndClosesTheMenusAndWhatIsOverThem) {
    using K = RouteKind::Kind;
    struct Case {
        const char* name;
        QList<K> stack; // over the main route
        QList<K> left;
    };
    const Case cases[] = {
        {"menu and options over the games",
         {RouteKind::games, RouteKind::retroPause, RouteKind::retroOptions},
         {RouteKind::main, RouteKind::games}},
        {"no menu: a settings screen stays",
         {RouteKind::games, RouteKind::retroSettings},
         {RouteKind::main, RouteKind::games, RouteKind::retroSettings}},
        {"settings under the menu go too",
         {RouteKind::games, RouteKind::retroSettings, RouteKind::retroPause,
          RouteKind::retroCheats},
         {RouteKind::main, RouteKind::games}},
        {"a menu alone", {RouteKind::retroPause}, {RouteKind::main}},
    };
    for (const Case& c : cases) {
        PauseRig r;
        for (K k : c.stack)
            r.rig.nav.pushKind(k);
        r.rig.core.emitEvent("retroEnded", QJsonValue());
        EXPECT_EQ(r.rig.nav.stackKinds(), c.left) << c.name;
    }
}

TEST(RetroPauseModel, TextsForAKnownAndAMissingGame) {
    PauseRig r;
    r.pause(
        {{"id", "mario"}, {"system", "snes"}, {"discs", QJsonArray{"A", "B", "C"}}, {"disc", 1}});
    auto m = r.model();
    EXPECT_TRUE(m->known());
    EXPECT_EQ(m->title(), "Super Mario World");
    EXPECT_EQ(m->systemName(), "Super Nintendo");
    EXPECT_EQ(m->discLabel(), "Disc 2 of 3");
    EXPECT_EQ(m->quitTitle(), "Quit Super Mario World?");
    const QVariantList discs = m->discEntries();
    ASSERT_EQ(discs.size(), 3);
    EXPECT_EQ(discs[0].toMap().value("label").toString(), "A");
    EXPECT_EQ(discs[1].toMap().value("label").toString(), "B · in now");
    EXPECT_TRUE(discs[1].toMap().value("current").toBool());
    EXPECT_EQ(RetroPauseModel::discQuestion(2), "Change to Disc 3?");

    // The emulator options go with the game's names; the cheats with its title.
    m->openOptions();
    auto* options = qobject_cast<RetroOptionsRoute*>(r.rig.nav.top());
    ASSERT_TRUE(options);
    EXPECT_EQ(options->name(), "Super Nintendo");
    EXPECT_EQ(options->title(), "Super Mario World");
    EXPECT_EQ(options->gameId(), "mario");
    r.rig.nav.pop();
    m->openSettings();
    auto* settings = qobject_cast<RetroSettingsRoute*>(r.rig.nav.top());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->page(), 1);
    EXPECT_EQ(settings->system(), "snes");
    r.rig.nav.pop();

    PauseRig gone;
    gone.pause({{"id", "zelda"}, {"system", "nes"}, {"discs", QJsonArray{"Only"}}});
    auto g = gone.model();
    EXPECT_FALSE(g->known());
    EXPECT_EQ(g->title(), "Game");
    EXPECT_EQ(g->systemName(), "");
    EXPECT_EQ(g->discLabel(), ""); // one disc: no Disc tile
    EXPECT_EQ(g->quitTitle(), "Quit the game?");
    g->openOptions();
    options = qobject_cast<RetroOptionsRoute*>(gone.rig.nav.top());
    ASSERT_TRUE(options);
    EXPECT_EQ(options->name(), "nes");
    EXPECT_TRUE(options->title().isEmpty());
    gone.rig.nav.pop();
    g->openCheats();
    auto* cheats = qobject_cast<RetroCheatsRoute*>(gone.rig.nav.top());
    ASSERT_TRUE(cheats);
    EXPECT_EQ(cheats->gameId(), "zelda");
    EXPECT_TRUE(cheats->title().isEmpty());
}

TEST(RetroPauseModel, ResumesOnceAndPopsOnlyItsOwnRoute) {
    PauseRig r;
    r.pause({{"id", "mario"}});
    auto m = r.model();
    m->resume();
    m->resume();
    m->fastForward(); // leaving: nothing more
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_resume), 1);
    EXPECT_EQ(r.rig.core.sentCount(vt::names::cmd::retro_fastForward), 0);
    // The reply comes once another screen is on top: that screen stays.
    r.rig.nav.pushKind(RouteKind::retroCheats);
    r.rig.core.answer(vt::names::cmd::retro_resume, tl::make_unexpected(QString("No player.")));
    EXPECT_EQ(r.rig.nav.topKind(), RouteKind::retroCheats);
    EXPECT_EQ(r.rig.nav.stack.size(), 3u);

    // Fast-forward on a fresh menu: on, then the resume, whose failure closes all the same.
    PauseRig f;
    f.pause({{"id", "mario"}});
    auto ff = f.model();
    ff->fastForward();
    ASSERT_EQ(f.rig.core.sentCount(vt::names::cmd::retro_fastForward), 1);
    EXPECT_TRUE(f.rig.core.sent.back().args.value("on").toBool());
    f.rig.core.answer(vt::names::cmd::retro_resume, tl::make_unexpected(QString("No player.")));
    EXPECT_EQ(f.rig.nav.topKind(), RouteKind::main);
}

TEST(RetroPauseModel, BackByModeAndOnlyWhileOnTop) {
    PauseRig r;
    r.pause({{"id", "mario"}});
    auto m = r.model();
    m->slotModel()->show("load");
    EXPECT_EQ(m->back(), "load");
    EXPECT_EQ(m->slotModel()->mode(), "menu");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_resume), 0);
    // A screen opened from the menu takes Back itself.
    r.rig.nav.pushKind(RouteKind::retroSettings);
    EXPECT_EQ(m->back(), "");
    r.rig.nav.pop();
    EXPECT_EQ(m->back(), "menu");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_resume), 1);
    r.rig.core.answer(vt::names::cmd::retro_resume, QJsonValue());
    EXPECT_EQ(r.rig.nav.topKind(), RouteKind::main);
}

TEST(RetroPauseModel, ShownOnceTheFirstFrameIsDrawn) {
    QTemporaryDir dir;
    const QString shot = dir.filePath("paused.png");
    QFile file(shot);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    // No screenshot, one that is gone, one that is there: the menu shows the picture only when
    // it can be read, and tells the core after its first frame in every case.
    for (const QJsonValue& screenshot :
         {QJsonValue(), QJsonValue(dir.filePath("gone.png")), QJsonValue(shot)}) {
        PauseRig r;
        r.pause({{"id", "mario"}, {"screenshot", screenshot}});
        auto m = r.model();
        EXPECT_EQ(m->screenshot(), screenshot.toString() == shot ? shot : QString());
        m->start();
        m->start();
        EXPECT_EQ(r.rig.core.sentCount(vt::names::cmd::retro_pauseShown), 0);
        r.rig.clock.frame();
        EXPECT_EQ(r.rig.core.sentCount(vt::names::cmd::retro_pauseShown), 1);
        r.rig.clock.frame();
        EXPECT_EQ(r.rig.core.sentCount(vt::names::cmd::retro_pauseShown), 1);
    }
}

TEST(RetroPauseModel, StatsQuitAndDiscs) {
    PauseRig r;
    r.pause({{"id", "mario"}, {"stats", true}, {"discs", QJsonArray{"A", "B", "C"}}});
    auto m = r.model();
    EXPECT_TRUE(m->stats());
    m->toggleStats();
    EXPECT_FALSE(m->stats());
    ASSERT_EQ(r.rig.core.sentCount(vt::names::cmd::retro_stats), 1);
    EXPECT_FALSE(r.rig.core.sent.back().args.value("on").toBool());

    // Another disc asks first; the change then resumes; the current disc just resumes.
    EXPECT_TRUE(m->pickDisc(2));
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_resume), 0);
    m->changeDisc(2);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_setDisc)->args.value("index").toInt(), 2);
    EXPECT_FALSE(m->pickDisc(0)); // leaving while the disc goes in
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_resume), 0);
    r.rig.core.answer(vt::names::cmd::retro_setDisc, QJsonValue());
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_resume), 1);
    r.rig.core.answer(vt::names::cmd::retro_resume, QJsonValue());
    EXPECT_EQ(r.rig.nav.topKind(), RouteKind::main);

    PauseRig d;
    d.pause({{"id", "mario"}, {"discs", QJsonArray{"A", "B"}}});
    auto dm = d.model();
    EXPECT_FALSE(dm->pickDisc(0));
    EXPECT_EQ(d.rig.core.callsOf(vt::names::cmd::retro_setDisc), 0);
    EXPECT_EQ(d.rig.core.callsOf(vt::names::cmd::retro_resume), 1);

    // Quit: the menu goes first, then the command; not the screen over it.
    PauseRig q;
    q.pause({{"id", "mario"}});
    auto qm = q.model();
    q.rig.nav.pushKind(RouteKind::retroOptions);
    qm->quit();
    EXPECT_EQ(q.rig.nav.topKind(), RouteKind::retroOptions);
    q.rig.nav.pop();
    qm->quit();
    EXPECT_EQ(q.rig.nav.topKind(), RouteKind::main);
    EXPECT_EQ(q.rig.core.sentCount(vt::names::cmd::retro_quitGame), 2);
}

TEST(RetroPauseModel, ALoadClosesWithoutAResume) {
    PauseRig r;
    r.pause({{"id", "mario"}});
    auto m = std::make_unique<RetroPauseModel>(r.rig.env);
    m->setRoute(r.rig.nav.top());
    r.rig.core.answer(vt::names::cmd::retro_slots,
                      QJsonArray{QJsonObject{{"slot", 1}, {"save", true}, {"modified", 5}}});
    m->slotModel()->show("load");
    m->slotModel()->pick(0);
    r.rig.core.answer(vt::names::cmd::retro_loadSlot, QJsonValue());
    EXPECT_EQ(r.rig.nav.topKind(), RouteKind::main);
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_resume), 0);
}

TEST(RetroStore, TheCheatsOptionOpensTheFirstGameTitledSo) {
    vt::test::FeatureRig<RouteStackNav> rig{QDateTime::currentDateTime()};
    RetroStore& store = RetroStore::of(rig.env);
    store.showCheatsTitled("MARIO"); // before the library: once it comes
    EXPECT_EQ(rig.nav.stack.size(), 1u);
    rig.core.emitEvent("retro",
                       test::state({test::game("zelda", "Zelda", "nes", "NES"),
                                    test::game("smw", "Super Mario World", "snes", "SNES"),
                                    test::game("smk", "Super Mario Kart", "snes", "SNES")}));
    auto* cheats = qobject_cast<RetroCheatsRoute*>(rig.nav.top());
    ASSERT_TRUE(cheats);
    EXPECT_EQ(cheats->gameId(), "smw");
    EXPECT_EQ(cheats->title(), "Super Mario World");
    store.showCheatsTitled("tetris");
    store.showCheatsTitled("");
    EXPECT_EQ(rig.nav.stack.size(), 2u);
}

} // namespace
} // namespace vt::games
