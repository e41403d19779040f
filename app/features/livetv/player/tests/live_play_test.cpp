// The live player end to end: the real core with a playlist from the fake IPTV provider, whose
// channels are MPEG-TS streams made by ffmpeg (one with a subtitle track), played by libmpv
// into the live views under an X server with Mesa's software OpenGL. Keys go through the
// window; the provider's log shows every stream request and its headers. The views are written
// as PNGs under build/test-screens.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "features/livetv/live_tv.h"
#include "features/livetv/player/live_overlay.h"
#include "features/livetv/player/live_session.h"
#include "features/livetv/player/live_subtitle_modes.h"
#include "features/livetv/player/tests/live_player_rig.h"
#include "features/player/mpv_player.h"
#include "features/player/player_surface.h"
#include "features/player/tests/libmpv_main.h"
#include "http/endpoints.h"
#include "shell/input_wiring.h"
#include "support/fake_gemini.h"
#include "support/fake_iptv.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <clocale>
#include <gtest/gtest.h>

namespace vt::livetv {
namespace {

// Runs the event loop until cond holds or the time is up. cond is tested before the clock, so a
// condition already true succeeds at once. Some callers pass a condition that is never true, to
// get a plain delay during which events still run.
template <typename Cond> bool waitFor(Cond cond, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() alone leaves deleteLater() objects waiting when no event loop is
        // running, so their deletion is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// Goes through the shell, with each argument in single quotes so that spaces and signs such as "="
// stay literal. An argument must not contain a single quote itself.
bool ffmpeg(const QStringList& args) {
    QString command = "ffmpeg -hide_banner -loglevel error -y";
    for (const QString& a : args)
        command += " '" + a + "'";
    return std::system(command.toLocal8Bit().constData()) == 0;
}

// The channels' streams, made once.
struct Streams {
    QTemporaryDir dir;
    bool made = false;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Makes two plain channels, one with speech and one with captions, and returns true only when
    // every command succeeded. The && chain stops at the first failure.
    bool make() {
        // One minute of a moving pattern with a tone. At 25 frames a second, "-g 25" puts a key
        // frame at least every second, so a player can start soon after it joins.
        auto channel = [&](const QString& name, const QString& pattern) {
            return ffmpeg({"-f", "lavfi", "-i", pattern + "=size=320x180:rate=25:duration=60", "-f",
                           "lavfi", "-i", "sine=frequency=440:duration=60", "-c:v", "libx264",
                           "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-f", "mpegts",
                           path(name)});
        };
        QFile srt(path("captions.srt"));
        srt.open(QIODevice::WriteOnly);
        // One cue over the whole minute, so the time at which a test looks doesn't matter.
        srt.write("1\n00:00:00,000 --> 00:01:00,000\nCaptions from the channel\n");
        srt.close();
        const QString speech = path("speech.wav");
        const QString words = "Good evening. Here is the news at six. The weather stays mild.";
        // The sentence is shorter than the stream, so "-stream_loop -1" repeats it and "-t 40"
        // cuts the result at 40 s. The maps take the picture from the first input and the sound
        // from the second.
        const bool spoke =
            std::system(("espeak-ng -w '" + speech + "' '" + words + "'").toLocal8Bit()) == 0 &&
            ffmpeg({"-f",
                    "lavfi",
                    "-i",
                    "testsrc=size=320x180:rate=25:duration=40",
                    "-stream_loop",
                    "-1",
                    "-i",
                    speech,
                    "-t",
                    "40",
                    "-map",
                    "0:v",
                    "-map",
                    "1:a",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "ultrafast",
                    "-g",
                    "25",
                    "-c:a",
                    "aac",
                    "-f",
                    "mpegts",
                    path("speech.ts")});
        return spoke && channel("alpha.ts", "testsrc") && channel("bravo.ts", "smptebars") &&
               ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=60", "-i",
                       path("captions.srt"), "-map", "0", "-map", "1", "-c:v", "libx264", "-preset",
                       "ultrafast", "-c:s", "srt", path("captions.mkv")});
    }
};
Streams& streams() {
    static Streams s;
    // made stays false after a failure, so the next caller tries again; after a success the files
    // serve all the tests of this run.
    if (!s.made) s.made = s.make();
    return s;
}

CoreLink& realCore() {
    return player::test::stagedCore();
}

// Turns the core's asynchronous call into a blocking one. After 30 s without a reply it returns
// the error "no answer", which looks to the caller like any error from the core itself.
tl::expected<QJsonValue, QString> callCore(CoreLink& core, const QString& command,
                                           const QJsonObject& args) {
    std::optional<tl::expected<QJsonValue, QString>> got;
    core.call(command, args, [&](auto reply) { got = std::move(reply); });
    if (!waitFor([&] { return got.has_value(); }, 30000))
        return tl::unexpected(QString("no answer"));
    return *got;
}

void save(QQuickWindow& window, const char* name) {
    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    window.grabWindow().save(vt::testing::treePath(VT_BINARY_DIR "/test-screens/") + name);
}

// The provider, the core holding its playlist, and live sessions on the program's kind of
// surroundings (a window's clock, test navigation and host) drawn in a window.
vt::test::FakeIptv& provider() {
    static vt::test::FakeIptv iptv;
    return iptv;
}

// The real core, counting the calls that go to it.
struct CountingCore final : CoreLink {
    CoreLink& inner = realCore();
    QMap<QString, int> calls;
    void on(const QString& event, Handler handler) override { inner.on(event, std::move(handler)); }
    QJsonValue last(const QString& event) const override { return inner.last(event); }
    void send(const QString& command, const QJsonObject& args) override {
        inner.send(command, args);
    }
    void call(const QString& command, const QJsonObject& args, Reply done) override {
        // Only call() is counted; send() passes through uncounted. The tests compare these counts
        // to show that an action asked nothing new of the core.
        ++calls[command];
        inner.call(command, args, std::move(done));
    }
};

// The order of the members matters: the core, clock, nav, host and shared state are built before
// env, which is made from them, and env before tv. The core and the provider behind them outlive a
// single test, so what one test stores there is found by the next.
struct LivePlay : ::testing::Test {
    vt::test::FakeIptv& iptv = provider();
    CountingCore core;
    bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    test::Nav nav;
    test::Host host;
    FeatureShared shared;
    FeatureEnv env{core,
                   clock,
                   nav,
                   host,
                   [](const QString&) { return true; },
                   [] { return QDateTime::currentDateTime(); },
                   shared};
    LiveTv& tv = LiveTv::of(env);
    QHash<QString, QString> ids; // channel name → id
    std::vector<std::unique_ptr<LiveRoute>> routes;
    // Set when the session makes its player, which the session owns. It is for asking mpv directly
    // and is valid only while that player lives.
    player::MpvPlayer* mpv = nullptr;

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> screen, mini;

    void SetUp() override {
        // The streams are needed by every test, so a machine without working tools stops here with
        // a clear message.
        ASSERT_TRUE(streams().made) << "ffmpeg couldn't make the channels";
        iptv.files("/streams/", streams().dir.path().toStdString());
        // Makes the first catch-up address fail, so that a past programme has to fall back to its
        // second one.
        iptv.fail("/archive/first.ts", 404);
        const std::string base = iptv.base();
        iptv.serve(
            "/tv.m3u",
            "#EXTM3U\n"
            "#EXTINF:-1 tvg-id=\"alpha\" tvg-chno=\"101\" group-title=\"News\" "
            "catchup=\"shift\" catchup-days=\"3\" catchup-source=\"" +
                base +
                "/archive/first.ts?start={utc}\",Alpha News\n"
                "#EXTVLCOPT:http-user-agent=VantrelTestBox/1.0\n"
                "#EXTVLCOPT:http-referrer=http://portal.example/\n" +
                base +
                "/streams/alpha.ts\n"
                "#EXTINF:-1 tvg-id=\"bravo\" tvg-chno=\"102\" group-title=\"News\",Bravo\n" +
                base +
                "/streams/bravo.ts\n"
                "#EXTINF:-1 tvg-id=\"cc\" tvg-chno=\"103\" group-title=\"News\",Captions\n" +
                base +
                "/streams/captions.mkv\n"
                "#EXTINF:-1 tvg-id=\"gone\" tvg-chno=\"104\" group-title=\"News\",Gone\n" +
                base +
                "/streams/gone.ts\n"
                "#EXTINF:-1 tvg-id=\"speech\" tvg-chno=\"105\" group-title=\"News\",Speech\n" +
                base + "/streams/speech.ts\n");
        // Static because the source stays in the core between tests; adding it in each SetUp would
        // repeat it. Whichever test runs first adds it, so a single test can also run alone.
        static bool added = false;
        if (!added) {
            auto reply = callCore(core, vt::names::cmd::livetv_addSource,
                                  {{"kind", "m3u"},
                                   {"name", "Test"},
                                   {"url", QString::fromStdString(base + "/tv.m3u")}});
            ASSERT_TRUE(reply) << reply.error().toStdString();
            added = true;
        }
        // The list comes with the refresh that follows the new source.
        for (int tries = 0; tries < 60 && tv.channelCount() < 5; ++tries) {
            // Each try reloads the list and then waits 250 ms, so 60 tries give the refresh about
            // 15 s besides the loading itself.
            bool loaded = false;
            tv.loadChannels([&] { loaded = true; });
            ASSERT_TRUE(waitFor([&] { return loaded; }));
            if (tv.channelCount() < 5) waitFor([] { return false; }, 250);
        }
        for (const LiveChannel& c : *tv.channels())
            ids.insert(c.name(), c.id());
        // Keyed by name, so five entries also prove that the five channels have different names.
        ASSERT_EQ(ids.size(), 5);
        engine.addImportPath(vt::testing::treePath(VT_DATA_DIR));
        window.resize(960, 540);
        window.show();
    }
    void TearDown() override {
        // The items go first, while the window that holds them and the engine that made them still
        // exist.
        screen.reset();
        mini.reset();
    }
    QStringList zapList() const {
        // The order is what the zapping tests rely on: Bravo is one below Alpha News. Speech is
        // left out.
        return {ids["Alpha News"], ids["Bravo"], ids["Captions"], ids["Gone"]};
    }

    std::unique_ptr<LiveSession> start(LiveRoute* route) {
        // The fixture keeps the route, while the navigation and the session get a bare pointer. A
        // test's session is a local variable and so goes before the routes do.
        routes.emplace_back(route);
        // On the stack before the session starts, because the views compare the top route with the
        // session's own to know whether they show in full.
        nav.stack.append(route);
        LivePlayerEnv live{env,
                           [this]() -> std::unique_ptr<player::MediaPlayer> {
                               auto made =
                                   player::MpvPlayer::create(player::MpvOptions{32 * 1024 * 1024});
                               EXPECT_TRUE(made.has_value());
                               mpv = made->get();
                               return std::move(*made);
                           },
                           []() -> std::unique_ptr<player::MediaPlayer> {
                               return std::move(*player::MpvPlayer::create());
                           }};
        auto session = std::make_unique<LiveSession>(std::move(live), route);
        session->start();
        return session;
    }
    std::unique_ptr<LiveSession> start_catchup(const QDateTime& from) {
        // A programme of 1800 s, half an hour. The markup in its title is there to show that
        // titles reach the bar unchanged.
        return start(new LiveRoute(ids["Alpha News"], zapList(), from, from.addSecs(1800),
                                   "Yesterday's <i>news</i>"));
    }
    // The view made with its session, or (late) given it once made and shown, as the live
    // tab's slot does through its loader.
    std::unique_ptr<QQuickItem> view(const char* type, LiveSession& session, QSizeF size,
                                     QPointF at = {}, bool late = false) {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import Vantrel\n") + type + " {}", QUrl("live_test.qml"));
        const QVariant given = QVariant::fromValue(static_cast<QObject*>(&session));
        QObject* made =
            late ? component.create() : component.createWithInitialProperties({{"session", given}});
        EXPECT_NE(made, nullptr) << component.errorString().toStdString();
        auto item = std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(made));
        if (item) {
            // An item is drawn only as part of a window's item tree. The fixture still owns it
            // through the unique_ptr.
            item->setParentItem(window.contentItem());
            item->setPosition(at);
            item->setSize(size);
            if (late) item->setProperty("session", given);
            item->forceActiveFocus(); // the window's first focus, as the page stack gives it
        }
        return item;
    }
    QImage shot(QRect area) { return window.grabWindow().copy(area); }
    player::PlayerSurface* picture(LiveSession& s) const {
        // Found by the object name given in LiveViews. It is null until a view has first attached
        // the picture.
        return s.findChild<player::PlayerSurface*>("livePicture");
    }
    std::size_t requests(const std::string& path) const { return iptv.count(path); }
    void press(int key, const QString& text = {}) {
        QTest::keyClick(&window, Qt::Key(key), Qt::NoModifier);
        Q_UNUSED(text);
    }
    // frames is a total to be passed, not a number of new frames. To wait for new ones, callers
    // add to the current count: from 50, passing 53 waits until 54 have been drawn.
    bool framesAfter(LiveSession& s, int frames) {
        return waitFor([&] { return picture(s) && picture(s)->frames() > frames; }, 20000);
    }
};

// Walks one session through the full view, the corner, the full view again, zapping and the
// channel list. The steps build on each other, since later ones compare with request counts taken
// earlier.
TEST_F(LivePlay, EnterPlaysWithHeadersBackLeavesItInTheCornerAndDownAndChannelUpZap) {
    auto s = start(new LiveRoute(ids["Alpha News"], zapList()));
    screen = view("LivePlayerScreen", *s, {960, 540});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(framesAfter(*s, 3)) << s->error().toStdString();
    EXPECT_GE(requests("/streams/alpha.ts"), 1u);
    // The EXTVLCOPT lines of the playlist must arrive at the provider as the request's user agent
    // and referrer.
    bool headers = false;
    for (const auto& seen : iptv.seen())
        if (seen.path == "/streams/alpha.ts")
            headers =
                seen.user_agent == "VantrelTestBox/1.0" && seen.referer == "http://portal.example/";
    EXPECT_TRUE(headers);
    EXPECT_EQ(s->bar().channelName(), "Alpha News");
    EXPECT_EQ(s->bar().channelNumber(), "101");
    ASSERT_TRUE(waitFor([&] { return !s->buffering(); }));
    save(window, "live-full.png");

    // I: the stream information, titled with the channel.
    press(Qt::Key_I);
    ASSERT_TRUE(waitFor([&] { return !s->overlay().infoRows().isEmpty(); }));
    QTest::qWait(300);
    save(window, "live-info.png");
    press(Qt::Key_I);
    EXPECT_FALSE(s->overlay().infoOpen());

    // Back: into the corner of the live tab, playing on, no second request. The live tab's
    // slot takes the picture before the page of the route that left the stack goes.
    const auto streamRequests = requests("/streams/alpha.ts");
    // Counted before Back, so that the checks after the return to full size cover the way into the
    // corner and out again.
    const int plays = core.calls.value(vt::names::cmd::livetv_play);
    EXPECT_TRUE(s->overlay().onBack());
    EXPECT_TRUE(s->views().mini());
    mini = view("LiveMiniView", *s, {336, 189}, {600, 24}, true);
    screen.reset();
    // The count is taken after the full view is gone, so the frames that follow can only have been
    // drawn in the corner.
    const int before = picture(*s)->frames();
    ASSERT_TRUE(framesAfter(*s, before + 3))
        << picture(*s)->width() << "x" << picture(*s)->height() << " visible "
        << picture(*s)->isVisible() << " window " << (picture(*s)->window() != nullptr)
        << " parent "
        << (picture(*s)->parentItem() ? picture(*s)->parentItem()->objectName().toStdString()
                                      : "none")
        << " frames " << picture(*s)->frames() << " position " << s->positionMs();
    EXPECT_EQ(picture(*s)->parentItem()->objectName(), "liveMiniVideo");
    EXPECT_TRUE(mini->hasActiveFocus());
    EXPECT_TRUE(s->views().miniActive()); // focused: the overlay shows
    // The corner's own pixels move: the picture under the overlay plays on.
    const QRect corner(600 + 40, 24 + 50, 336 - 80, 189 - 100);
    // The area compared lies inside the 336 by 189 view, 40 pixels in from the sides and 50 from
    // the top and bottom: 256 by 89 pixels starting at (640, 74).
    const QImage first = shot(corner);
    QTest::qWait(2000);
    EXPECT_NE(shot(corner), first) << "the mini view's picture stood still for 2 s";
    save(window, "live-mini.png");
    // OK on the mini view: full size again, still the one request. The corner goes before the
    // full view is made, as the navigation does it.
    press(Qt::Key_Return);
    EXPECT_FALSE(s->views().mini());
    mini.reset();
    screen = view("LivePlayerScreen", *s, {960, 540});
    ASSERT_TRUE(framesAfter(*s, picture(*s)->frames() + 3));
    EXPECT_EQ(requests("/streams/alpha.ts"), streamRequests);
    EXPECT_EQ(core.calls.value(vt::names::cmd::livetv_play), plays);
    // A single surface shows that the picture was moved between the views and not made a second
    // time.
    EXPECT_EQ(s->findChildren<player::PlayerSurface*>().size(), 1);

    // Down zaps to the next channel; CH+ (the remote) back up.
    press(Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return requests("/streams/bravo.ts") >= 1; }));
    EXPECT_EQ(s->bar().channelName(), "Bravo");
    // Asserted, so the test stops here when no handler has been set for the remote.
    ASSERT_TRUE(host.remote);
    EXPECT_TRUE(host.remote(input::RemoteCommand::channelUp));
    // Alpha News was already requested before, so only a count above the earlier one proves a new
    // tune.
    ASSERT_TRUE(waitFor([&] { return requests("/streams/alpha.ts") > streamRequests; }));
    EXPECT_EQ(s->bar().channelName(), "Alpha News");

    // OK opens the channel list at the current row; Down and OK play the one below. From here
    // the keys go through remote input, as in the program: the list moves by the focus engine.
    input::InputWiring::instance()->startInput();
    input::InputWiring::instance()->watch(&window);
    press(Qt::Key_Return);
    ASSERT_TRUE(s->overlay().listOpen());
    // The list takes the focus once it is drawn, later than 300 ms on a busy machine.
    EXPECT_TRUE(waitFor([&] {
        return window.activeFocusItem() && window.activeFocusItem()->objectName() == "liveRow0";
    })) << "the focus is on "
        << (window.activeFocusItem() ? window.activeFocusItem()->objectName().toStdString()
                                     : "nothing");
    QTest::qWait(300);
    save(window, "live-list.png");
    press(Qt::Key_Down);
    // The list opened on row 0, as Alpha News is first in the zap list; row 1 is therefore Bravo,
    // which the next key plays.
    EXPECT_EQ(window.activeFocusItem()->objectName(), "liveRow1");
    press(Qt::Key_Return);
    EXPECT_FALSE(s->overlay().listOpen());
    EXPECT_EQ(s->bar().channelName(), "Bravo");
    s->close();
}

// Checks the caption mode at both ends: what the session reports and which track mpv has really
// selected.
TEST_F(LivePlay, CaptionsOnWithC) {
    auto s = start(new LiveRoute(ids["Captions"], zapList()));
    screen = view("LivePlayerScreen", *s, {960, 540});
    ASSERT_TRUE(framesAfter(*s, 3)) << s->error().toStdString();
    // cycleSubs() offers captions only once a track is known, and the tracks come after the stream
    // has opened. Pressing C earlier would find nothing to switch to.
    ASSERT_TRUE(waitFor([&] { return s->subtitles().ccTrack().has_value(); }));
    press(Qt::Key_C);
    ASSERT_TRUE(waitFor([&] { return s->subtitles().subsMode() == "cc"; }));
    EXPECT_EQ(s->overlay().noteText(), "Captions on");
    std::optional<QString> sid;
    // The answer comes later through the event loop, hence the wait. A failed read gives "?",
    // which lets the wait end and the comparison fail.
    mpv->property("sid", [&](tl::expected<QString, QString> v) { sid = v.value_or("?"); });
    ASSERT_TRUE(waitFor([&] { return sid.has_value(); }));
    EXPECT_EQ(*sid, s->subtitles().ccTrack()->id);
    press(Qt::Key_C); // no Gemini key: back to off
    ASSERT_TRUE(waitFor([&] { return s->subtitles().subsMode() == "off"; }));
    s->close();
}

TEST_F(LivePlay, APastProgrammePlaysFromItsSecondArchiveAddress) {
    // Two hours back, well within the three days of catch-up that the playlist gives this channel.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-7200);
    auto s = start_catchup(start);
    screen = view("LivePlayerScreen", *s, {960, 540});
    ASSERT_TRUE(framesAfter(*s, 3)) << s->error().toStdString();
    // Exactly one request: the address that answered 404 is not tried again before the second one
    // is used.
    EXPECT_EQ(requests("/archive/first.ts"), 1u);
    EXPECT_EQ(s->urlIndex(), 1);
    // The second address is the channel's own stream with a time in its query, so the path alone
    // wouldn't tell it from live playback.
    bool shifted = false;
    for (const auto& seen : iptv.seen())
        shifted |= seen.path == "/streams/alpha.ts" && seen.query.find("utc=") != std::string::npos;
    EXPECT_TRUE(shifted);
    EXPECT_TRUE(s->catchup());
    EXPECT_EQ(s->bar().titleLine(), "Yesterday's <i>news</i>");
    QTest::qWait(300);
    save(window, "live-catchup.png");
    s->close();
}

TEST_F(LivePlay, AChannelThatDoesntPlayShowsItsErrorAndBackLeaves) {
    // No file named gone.ts is made, so the provider has nothing to play for this channel.
    auto s = start(new LiveRoute(ids["Gone"], zapList()));
    screen = view("LivePlayerScreen", *s, {960, 540});
    ASSERT_TRUE(waitFor([&] { return !s->error().isEmpty(); }, 20000));
    EXPECT_EQ(s->error(), kChannelNotPlaying);
    QTest::qWait(300);
    save(window, "live-error.png");
    // "Try again" has the focus: OK tunes afresh.
    const auto asked = requests("/streams/gone.ts");
    press(Qt::Key_Return);
    // Waiting for the request first makes sure that the retry really went out, before the error is
    // looked for again.
    ASSERT_TRUE(waitFor([&] { return requests("/streams/gone.ts") > asked; }));
    ASSERT_TRUE(waitFor([&] { return !s->error().isEmpty(); }, 20000));
    EXPECT_TRUE(s->overlay().onBack());
    // With nothing playing, Back leaves the route altogether; in the playing test it led to the
    // corner instead.
    EXPECT_EQ(nav.actions.value(0), "pop");
    s->close();
}

// One fake for the whole run, because main() publishes its addresses before the first test.
vt::test::FakeGemini& gemini() {
    static vt::test::FakeGemini fake;
    return fake;
}

// Follows speech the whole way: cut from the player's cache, decoded, sent through the core to the
// fake Gemini, and shown as a line at the right time.
TEST_F(LivePlay, AiSubtitlesFromTheStreamsSpeech) {
    QTemporaryDir runtime;
    // A fresh directory of its own, so the check for leftover files at the end sees only what this
    // test made.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    gemini().accept("live-key");
    // The model's text is itself JSON, which is why its quotes are escaped inside the outer
    // string. Each clip gets the same two lines, at 0 and 1500 ms from the clip's start.
    gemini().answer_parts(
        R"([{"text":"{\"lines\":[{\"text\":\"Good evening.\",\"startOffsetMs\":0},)"
        R"({\"text\":\"Here is the news at six.\",\"startOffsetMs\":1500}]}"}])");
    // The core keeps its state between tests, so the key would add the AI mode to later ones.
    // CaptionsOnWithC expects no key and therefore stands before this test.
    auto key = callCore(core, vt::names::cmd::aisubs_setKey, {{"key", "live-key"}});
    ASSERT_TRUE(key) << key.error().toStdString();

    auto s = start(new LiveRoute(ids["Speech"], zapList()));
    screen = view("LivePlayerScreen", *s, {960, 540});
    ASSERT_TRUE(framesAfter(*s, 3)) << s->error().toStdString();
    // mpv makes a caption track for every video stream ("sub-create-cc-track"), so with a
    // key the modes run off, cc, ai.
    press(Qt::Key_C);
    ASSERT_TRUE(waitFor([&] { return s->subtitles().subsMode() == "cc"; }));
    press(Qt::Key_C);
    ASSERT_TRUE(waitFor([&] { return s->subtitles().subsMode() == "ai"; }));
    // A minute, because the cache may take about 20 s to fill, and the clip must then be decoded
    // and answered before the picture reaches its first cue.
    ASSERT_TRUE(waitFor([&] { return !s->subtitles().aiLine().isEmpty(); }, 60000))
        << "note: " << s->overlay().noteText().toStdString() << ", " << gemini().seen().size()
        << " requests to Gemini";
    const auto seen = gemini().seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().header("x-goog-api-key"), "live-key");
    // 44 bytes are a plain WAV header and 16000 × 2 one second of 16-bit samples, so the file must
    // be larger than 32044 bytes.
    EXPECT_GT(seen.back().audio.size(), 44u + 16000 * 2); // over a second of 16 kHz mono
    // Which of the two shows depends on where the picture is at the pump's tick, so either is
    // right.
    EXPECT_TRUE(s->subtitles().aiLine() == "Good evening." ||
                s->subtitles().aiLine() == "Here is the news at six.");
    QTest::qWait(300);
    save(window, "live-ai.png");
    // The clips went once decoded, and the core deleted each WAV file it was sent.
    s->subtitles().setSubs("off");
    // Turning the mode off doesn't stop jobs already under way. They need these 3 s of running
    // events to finish and remove their files.
    waitFor([] { return false; }, 3000);
    EXPECT_TRUE(QDir(runtime.filePath("vantrel")).entryList(QDir::Files).isEmpty());
    s->close();
}

} // namespace
} // namespace vt::livetv

int main(int argc, char** argv) {
    // Comes before the application and its windows, since Qt settles how it draws when the first
    // window is made.
    vt::player::test::drawWithOpenGl();
    QGuiApplication app(argc, argv);
    vt::player::test::playOnThisMachine();
    // Set before the tests run, and so before a fixture first asks for the real core, so that its
    // Gemini calls go to the fake.
    for (const auto& [name, url] : vt::livetv::gemini().endpoints())
        qputenv(("VANTREL_ENDPOINT_" + name).c_str(), url.c_str());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
