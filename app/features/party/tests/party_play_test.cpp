// A watch party end to end: the real core with PLENWICK_PARTY on the fake party server (every
// other outside service on a closed loopback port), the title's streams from an add-on of
// static files beside ffmpeg-made clips, and the interface's own player (PlayerScreen on real
// libmpv) in a window. Once as a guest following a scripted host, once as the host with a
// scripted guest.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "features/party/watch_party.h"
#include "features/player/mpv_player.h"
#include "features/player/playback_session.h"
#include "features/player/player_overlay.h"
#include "features/player/tests/fake_player_host.h"
#include "features/player/tests/libmpv_main.h"
#include "features/player/tests/libmpv_rig.h"
#include "features/player/tests/media_server.h"
#include "features/streams/play_starter.h"
#include "features/streams/player_route.h"
#include "http/endpoints.h"
#include "support/fake_party.h"
#include "testing/gl_driver.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

namespace vt::party {
namespace {

using player::test::FakeHost;
using player::test::MediaServer;
using player::test::waitFor;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

test::FakeParty& fakeParty() {
    static auto* fake = new test::FakeParty; // lives as long as the core that talks to it
    return *fake;
}

// Two clips and an add-on of static files whose streams are those clips.
struct Media : player::test::ClipFolder {
    bool made = false;
};

Media& media() {
    static Media m;
    if (!m.made) m.made = m.clip("one.mkv", 120) && m.clip("two.mkv", 120);
    return m;
}

struct Core {
    vt::CoreLink* link = nullptr;
    std::unique_ptr<MediaServer> server;
};

// The real core started once, with the clips' add-on installed.
Core& core() {
    static Core c = [] {
        Core made;
        made.link = &player::test::stagedCore();
        made.server = std::make_unique<MediaServer>(media().dir.path());
        auto& m = media();
        m.putJson("addon/manifest.json", {{"id", "org.vantrel.party"},
                                          {"version", "1.0.0"},
                                          {"name", "Clips"},
                                          {"types", QJsonArray{"movie"}},
                                          {"idPrefixes", QJsonArray{"tt"}},
                                          {"resources", QJsonArray{"stream"}},
                                          {"catalogs", QJsonArray()}});
        for (const auto& [id, file] : {std::pair{"tt9", "one.mkv"}, std::pair{"tt8", "two.mkv"}}) {
            const QJsonObject stream{{"name", "Clip"}, {"url", made.server->url(file)}};
            m.putJson(QString("addon/stream/movie/%1.json").arg(id),
                      QJsonObject{{"streams", QJsonArray{stream}}});
        }
        std::optional<bool> installed;
        made.link->call(vt::names::cmd::addons_install,
                        {{"url", made.server->url("addon/manifest.json")}},
                        [&](tl::expected<QJsonValue, QString> r) { installed = r.has_value(); });
        if (!waitFor([&] { return installed.has_value(); }) || !*installed)
            ADD_FAILURE() << "the clips' add-on didn't install";
        return made;
    }();
    return c;
}

Json video(const std::string& id, const std::string& label = "") {
    return Json{{"meta", {{"id", id}, {"type", "movie"}, {"name", "Clip"}}},
                {"videoId", id},
                {"episodeLabel", label.empty() ? Json() : Json(label)}};
}

// The surroundings every stage shares: the party (the one the QML controls reach) keeps a copy
// of its env, whose parts live as long as the program.
struct Surroundings {
    vt::bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    FakeHost host;
    FeatureEnv env{*core().link,
                   clock,
                   host,
                   host,
                   [](const QString&) { return false; },
                   [] { return QDateTime::currentDateTime(); },
                   vt::programEnv().shared};
};
Surroundings& surroundings() {
    static auto* made = new Surroundings;
    return *made;
}

// A player for a route, drawn in a window, on the party's surroundings.
struct Stage {
    FakeHost& host = surroundings().host;
    FeatureEnv& env = surroundings().env;
    WatchParty& watch = WatchParty::of(env);
    streams::PlayStarter& starter = streams::titleEnv(env).starter;
    std::unique_ptr<PlayerRoute> route;
    std::unique_ptr<player::PlaybackSession> session;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;

    Stage() {
        host.pushed.reset();
        host.replaced.reset();
        host.topKindValue = RouteKind::main;
    }
    ~Stage() {
        if (session) session->close();
        item.reset();
        watch.leave();
        QTest::qWait(100);
    }
    void play(PlayerRoute* playing) {
        if (session) session->close();
        item.reset();
        session.reset();
        route.reset(playing);
        player::PlayerEnv penv{env, player::bestStreamThrough(starter),
                               []() -> std::unique_ptr<player::MediaPlayer> {
                                   return std::move(*player::MpvPlayer::create());
                               }};
        session = std::make_unique<player::PlaybackSession>(std::move(penv), route.get());
        session->start();
        item = player::test::showPlayerScreen(
            engine, window, vt::testing::treePath(VT_DATA_DIR),
            {{"session", QVariant::fromValue(static_cast<QObject*>(session.get()))},
             {"route", QVariant::fromValue(static_cast<QObject*>(route.get()))}});
        host.topKindValue = RouteKind::player;
    }
    double position() const { return double(session->positionMs()) / 1000; }
    // Whether the focused item is the named control or inside it.
    bool focused(const char* name) const {
        for (QQuickItem* i = window.activeFocusItem(); i; i = i->parentItem())
            if (i->objectName() == QLatin1String(name)) return true;
        return false;
    }
    QString note() const { return session->overlay().note(); }
    int timesShown(const QString& text) const {
        int n = 0;
        for (const QJsonValue& m : watch.messageList())
            n += m.toObject().value("text") == text;
        return n;
    }
};

TEST(PartyPlay, AGuestFollowsAScriptedHost) {
    ASSERT_TRUE(core().link);
    auto& fake = fakeParty();
    const auto code = fake.host("Ann", video("tt9"), 10.0, true);
    Stage stage;
    std::optional<std::optional<QString>> joined;
    stage.watch.join(QString::fromStdString(code).toLower() + " ", {},
                     [&](std::optional<QString> e) { joined = e; });
    ASSERT_TRUE(waitFor([&] { return joined.has_value(); }, 30'000));
    ASSERT_FALSE(*joined) << joined->value_or("").toStdString();
    auto* opened = qobject_cast<PlayerRoute*>(stage.host.pushed.release());
    ASSERT_TRUE(opened) << "the party's video opens in a player";
    EXPECT_EQ(opened->external, "");
    EXPECT_EQ(opened->startMs.toLongLong(), 10'000);
    stage.play(opened);
    ASSERT_TRUE(waitFor([&] { return stage.session->positionMs() > 10'000; }))
        << stage.session->error().value_or("").toStdString();

    // The host is 3 s ahead: the guest closes the gap.
    const double ahead = stage.position() + 3.0;
    fake.set_state(code, video("tt9"), ahead, true);
    ASSERT_TRUE(waitFor([&] { return stage.position() >= ahead - 0.5; }, 10'000))
        << "at " << stage.position() << " with the host at " << ahead;
    const auto gap = [&] { return std::abs(*stage.watch.hostPosition() - stage.position()); };
    EXPECT_LT(gap(), 2.5);

    // Pause and play with the host.
    fake.set_state(code, video("tt9"), stage.position(), false);
    EXPECT_TRUE(waitFor([&] { return !stage.session->playing(); }, 10'000));
    fake.set_state(code, video("tt9"), stage.position(), true);
    EXPECT_TRUE(waitFor([&] { return stage.session->playing(); }, 10'000));
    EXPECT_LT(gap(), 2.5);

    // Chat while a poll is slow: each line shows once.
    fake.delay_next("poll", {3000ms});
    QTest::qWait(1600);
    stage.watch.chat("hello");
    ASSERT_TRUE(waitFor([&] { return !fake.seen("chat").empty(); }, 5000));
    fake.say(code, "Ann", "popcorn?");
    ASSERT_TRUE(waitFor([&] { return stage.timesShown("popcorn?") > 0; }, 10'000));
    QTest::qWait(4000);
    EXPECT_EQ(stage.timesShown("hello"), 1);
    EXPECT_EQ(stage.timesShown("popcorn?"), 1);
    EXPECT_EQ(stage.note(), "Ann: popcorn?");

    // The host moves on: the note, then the player for the host's next video in place of this.
    fake.set_state(code, video("tt8", "Part 2"), 0.0, true);
    ASSERT_TRUE(waitFor([&] { return stage.host.replaced != nullptr; }, 30'000));
    EXPECT_EQ(stage.note(), QString::fromUtf8("The host moved on to Part 2…"));
    auto* next = qobject_cast<PlayerRoute*>(stage.host.replaced.get());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->videoId, "tt8");
    EXPECT_EQ(next->external, "");
    stage.play(qobject_cast<PlayerRoute*>(stage.host.replaced.release()));
    EXPECT_TRUE(waitFor([&] { return stage.session->positionMs() > 500; }));
    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    stage.window.grabWindow().save(
        vt::testing::treePath(VT_BINARY_DIR "/test-screens/party-guest.png"));
}

TEST(PartyPlay, AHostReportsToAScriptedGuest) {
    ASSERT_TRUE(core().link);
    auto& fake = fakeParty();
    Stage stage;
    auto* route = new PlayerRoute;
    route->meta = MetaPreview(QJsonObject{{"id", "tt9"}, {"type", "movie"}, {"name", "Clip"}});
    route->videoId = "tt9";
    route->url = core().server->url("one.mkv");
    stage.play(route);
    ASSERT_TRUE(waitFor([&] { return stage.session->positionMs() > 1000; }))
        << stage.session->error().value_or("").toStdString();
    // T opens the party dialog; its first button starts the party with this video.
    stage.window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stage.window));
    QTest::keyClick(&stage.window, Qt::Key_T);
    ASSERT_TRUE(waitFor([&] { return stage.focused("partyStart"); }, 5000))
        << "the party dialog with Start a party focused";
    QTest::keyClick(&stage.window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return stage.watch.isHost(); }, 10'000));
    const std::string code = stage.watch.code()->toStdString();
    ASSERT_TRUE(waitFor([&] { return stage.focused("partyDone"); }, 5000));
    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    QTest::qWait(600); // the dialog fades in
    stage.window.grabWindow().save(
        vt::testing::treePath(VT_BINARY_DIR "/test-screens/party-host.png"));
    QTest::keyClick(&stage.window, Qt::Key_Return); // Done
    ASSERT_TRUE(waitFor([&] { return !stage.session->overlay().dialogOpen(); }, 5000));
    fake.clear_log();

    // Reports every 2 s with the player's position.
    ASSERT_TRUE(waitFor([&] { return fake.seen("state").size() >= 2; }, 10'000));
    const auto state = fake.party(code);
    EXPECT_EQ(state["video"]["videoId"], "tt9");
    EXPECT_TRUE(state["playing"].get<bool>());
    EXPECT_NEAR(state["position"].get<double>(), stage.position(), 2.5);

    // A scripted guest joins and says hello: one note, one line.
    fake.add_member(code, "Bo");
    fake.say(code, "Bo", "hello");
    ASSERT_TRUE(waitFor([&] { return stage.note() == "Bo: hello"; }, 10'000));
    QTest::qWait(3500);
    EXPECT_EQ(stage.timesShown("hello"), 1);

    // T again docks the chat with the focus in its box; Enter sends, Back closes it.
    QTest::keyClick(&stage.window, Qt::Key_T);
    ASSERT_TRUE(waitFor([&] { return stage.focused("chatField"); }, 5000));
    for (const char c : std::string("hi Bo"))
        QTest::keyClick(&stage.window, c);
    QTest::keyClick(&stage.window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return stage.timesShown("hi Bo") == 1; }, 10'000));
    EXPECT_TRUE(stage.focused("chatField"));
    EXPECT_TRUE(stage.session->overlay().onBack()); // the shell's back action
    EXPECT_TRUE(waitFor([&] { return !stage.session->overlay().chatOpen(); }, 2000));
    EXPECT_TRUE(waitFor([&] { return stage.window.activeFocusItem() == stage.item.get(); }, 2000))
        << "the screen has the keys again";

    // Pausing shows at the guest's side; closing reports playing false.
    stage.session->media()->pause();
    EXPECT_TRUE(waitFor([&] { return !fake.party(code)["playing"].get<bool>(); }, 10'000));
    stage.session->media()->play();
    EXPECT_TRUE(waitFor([&] { return fake.party(code)["playing"].get<bool>(); }, 10'000));
    stage.session->close();
    EXPECT_TRUE(waitFor([&] { return !fake.party(code)["playing"].get<bool>(); }, 10'000));
}

} // namespace
} // namespace vt::party

int main(int argc, char** argv) {
    vt::player::test::drawWithOpenGl();
    QGuiApplication app(argc, argv);
    vt::player::test::playOnThisMachine();
    vt::party::fakeParty().use_in_environment();
    testing::InitGoogleTest(&argc, argv);
    return vt::player::test::runWithMedia(vt::party::media().made);
}
