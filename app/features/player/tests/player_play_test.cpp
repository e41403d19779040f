// The player on real libmpv under an X server with Mesa's software OpenGL: media made by
// ffmpeg at set-up, served by a cpp-httplib server on 127.0.0.1 that checks the headers and
// answers 404 on chosen paths; the picture drawn by PlayerScreen into a Qt Quick window.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "features/player/mpv_player.h"
#include "features/player/playback_session.h"
#include "features/player/player_overlay.h"
#include "features/player/player_surface.h"
#include "features/player/tests/fake_player_host.h"
#include "features/player/tests/libmpv_main.h"
#include "features/player/tests/libmpv_rig.h"
#include "features/player/tests/media_server.h"
#include "features/player/track_choices.h"
#include "features/streams/play_starter.h"
#include "features/streams/player_route.h"
#include "http/endpoints.h"
#include "testing/gl_driver.h"
#include "testing/input_fakes.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <set>
#include <thread>

namespace vt::player {
namespace {

using Answer = std::function<void(const QJsonObject&)>;

// The media of the tests, made once.
struct Media : test::ClipFolder {
    bool made = false;

    bool make() {
        write("chapters.txt",
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=6000\ntitle=Opening\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=6000\nEND=12000\ntitle=Recap\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=12000\nEND=20000\ntitle=Credits\n");
        write("subs.srt", "1\n00:00:00,500 --> 00:00:19,000\nCiao\n");
        QByteArray many = ";FFMETADATA1\n";
        for (int i = 0; i < 70; ++i)
            many += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + QByteArray::number(i * 1000) +
                    "\nEND=" + QByteArray::number(i * 1000 + 1000) + "\ntitle=Part\n";
        write("many.txt", many);
        return ffmpeg({"-f",
                       "lavfi",
                       "-i",
                       "testsrc=size=320x240:rate=25:duration=20",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=f=440:d=20",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=f=550:d=20",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=f=660:d=20",
                       "-i",
                       path("subs.srt"),
                       "-i",
                       path("chapters.txt"),
                       "-map",
                       "0:v",
                       "-map",
                       "1:a",
                       "-map",
                       "2:a",
                       "-map",
                       "3:a",
                       "-map",
                       "4:s",
                       "-map_chapters",
                       "5",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-c:a:0",
                       "ac3",
                       "-c:a:1",
                       "eac3",
                       "-c:a:2",
                       "aac",
                       "-c:s",
                       "srt",
                       "-metadata:s:a:0",
                       "language=eng",
                       "-metadata:s:a:1",
                       "language=eng",
                       "-metadata:s:a:2",
                       "language=spa",
                       "-metadata:s:s:0",
                       "language=ita",
                       path("movie.mkv")}) &&
               clip("c119.mkv", 119, "2") && clip("c120.mkv", 120, "2") && clip("c3.mkv", 3, "2") &&
               // A minute of picture and sound.
               ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=2:duration=60", "-f", "lavfi",
                       "-i", "sine=frequency=440:duration=60", "-c:v", "libx264", "-preset",
                       "ultrafast", "-c:a", "aac", path("s60.mkv")}) &&
               // Enough bytes a second that a throttled server stays a few seconds ahead.
               ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=150", "-c:v",
                       "libx264", "-preset", "ultrafast", "-b:v", "300k", path("long.mkv")}) &&
               clip("fps.mkv", 121, "24000/1001") &&
               clip("many.mkv", 72, "2",
                    {"-i", path("many.txt"), "-map", "0:v", "-map_chapters", "1"});
    }
};

Media& media() {
    static Media m;
    if (!m.made) m.made = m.make();
    return m;
}

using test::MediaServer;
using test::waitFor;

// The screen, in a window of its own, drawing the rig's session.
struct Screen {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;

    explicit Screen(PlaybackSession& session)
        : item(test::showPlayerScreen(
              engine, window, vt::testing::treePath(VT_DATA_DIR),
              {{"session", QVariant::fromValue(static_cast<QObject*>(&session))}})) {}
    PlayerSurface* picture() const { return item->findChild<PlayerSurface*>("picture"); }
};

struct PlayRig {
    vt::input::test::FakeCore core;
    vt::bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    test::FakeHost host;
    std::vector<BestStreamRequest> asked;
    std::function<QJsonObject(const BestStreamRequest&)> best;
    BestStreamStarter starter; // when set, in place of best
    PlayerRoute route;
    std::unique_ptr<PlaybackSession> session;
    std::unique_ptr<Screen> screen;
    MpvPlayer* mpv = nullptr;
    vt::CoreLink* link = nullptr; // the real core in place of the fake one

    explicit PlayRig(QString url) {
        route.meta = MetaPreview(QJsonObject{{"id", "tt9"}, {"type", "movie"}, {"name", "Clip"}});
        route.videoId = "tt9";
        route.url = std::move(url);
    }
    // show false: the picture comes later, through show().
    PlaybackSession& start(bool show = true) {
        PlayerEnv env{
            host.env(link ? *link : core, clock),
            [this](const BestStreamRequest& r, Answer done) {
                asked.push_back(r);
                if (starter) return starter(r, std::move(done));
                done(best ? best(r) : QJsonObject{{"ok", false}});
                return StopStart();
            },
            [this]() -> std::unique_ptr<MediaPlayer> {
                auto made = MpvPlayer::create();
                EXPECT_TRUE(made.has_value());
                mpv = made->get();
                return std::move(*made);
            },
            []() -> std::unique_ptr<MediaPlayer> { return std::move(*MpvPlayer::create()); }};
        session = std::make_unique<PlaybackSession>(std::move(env), &route);
        session->start();
        if (show) this->show();
        return *session;
    }
    void show() { screen = std::make_unique<Screen>(*session); }
    int sentCount(const QString& command) const {
        int n = 0;
        for (const auto& s : core.sent)
            n += s.command == command;
        return n;
    }
    QJsonObject lastSent(const QString& command) const {
        for (auto it = core.sent.rbegin(); it != core.sent.rend(); ++it)
            if (it->command == command) return it->args;
        return {};
    }
};

TEST(PlayerPlay, PlaysFromTheServerResumesReportsAndSaves) {
    MediaServer server(media().dir.path());
    PlayRig rig(server.url("c120.mkv"));
    rig.route.headers.insert("X-Probe", "a, b; c=d");
    rig.host.resume = 30'000;
    rig.start();
    Screen& screen = *rig.screen;
    ASSERT_TRUE(screen.item);
    ASSERT_TRUE(waitFor([&] { return rig.session->durationMs() > 0; }));
    ASSERT_TRUE(waitFor([&] { return rig.session->positionMs() > 31'000; }));
    EXPECT_GE(rig.session->positionMs(), 30'000);
    EXPECT_TRUE(waitFor([&] { return screen.picture()->frames() > 3; }));
    EXPECT_EQ(rig.session->durationMs(), 120'000);
    EXPECT_TRUE(rig.session->playing());
    EXPECT_FALSE(rig.session->buffering());
    EXPECT_GE(rig.sentCount(vt::names::cmd::playback_update), 1);
    // A header with a comma reaches the server whole.
    const auto probes = server.probes();
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes.front(), "a, b; c=d");

    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    screen.window.grabWindow().save(
        vt::testing::treePath(VT_BINARY_DIR "/test-screens/player-playing.png"));
    const qint64 at = rig.session->positionMs();
    rig.session->close();
    EXPECT_GE(rig.lastSent(vt::names::cmd::progress_save).value("positionMs").toInteger(),
              at - 1000);
    EXPECT_EQ(rig.lastSent(vt::names::cmd::playback_stop).value("durationMs").toInteger(), 120'000);
    EXPECT_EQ(rig.session->playerObject(), nullptr);
    QTest::qWait(100); // the render context goes on the render thread
}

// The picture item may draw for the first time well after the load was asked for (a busy render
// thread, a page still coming in): the video still starts, and is drawn.
TEST(PlayerPlay, PlaysWhenThePictureComesLate) {
    MediaServer server(media().dir.path());
    for (const char* name : {"c120.mkv", "movie.mkv"}) { // video only; video and sound
        PlayRig rig(server.url(name));
        rig.start(false);
        QTest::qWait(1500);
        rig.show();
        ASSERT_TRUE(waitFor([&] { return rig.session->positionMs() > 600; }))
            << name << ": " << rig.session->error().value_or("no error").toStdString();
        EXPECT_TRUE(waitFor([&] { return rig.screen->picture()->frames() > 1; })) << name;
        EXPECT_EQ(rig.session->error(), std::nullopt) << name;
        EXPECT_TRUE(rig.asked.empty()) << name;
    }
}

TEST(PlayerPlay, NotFoundFallsBackToAnotherStream) {
    MediaServer server(media().dir.path());
    server.missing("gone.mkv");
    PlayRig rig(server.url("gone.mkv"));
    rig.best = [&](const BestStreamRequest&) {
        return QJsonObject{{"ok", true}, {"url", server.url("c120.mkv")}};
    };
    rig.start();
    ASSERT_TRUE(waitFor([&] { return rig.session->positionMs() > 500; }));
    ASSERT_EQ(rig.asked.size(), 1u);
    EXPECT_EQ(rig.asked[0].exclude, QStringList{server.url("gone.mkv")});
    EXPECT_EQ(rig.session->error(), std::nullopt);

    PlayRig lost(server.url("gone.mkv"));
    lost.start();
    ASSERT_TRUE(waitFor([&] { return lost.session->error().has_value(); }));
    // mpv's error lines for a refused HTTP open don't name the status: the general wording.
    EXPECT_EQ(lost.session->error(), "Playback failed");
}

TEST(PlayerPlay, TracksChaptersSubtitlesAndNightMode) {
    MediaServer server(media().dir.path());
    PlayRig rig(server.url("movie.mkv"));
    rig.route.runtimeMinutes = 90;
    rig.host.settings = {{"nightMode", true}, {"audioLanguage", "original"}};
    rig.core.replies[vt::names::cmd::skip_segments] = QJsonValue(QJsonArray());
    rig.core.replies[vt::names::cmd::subtitles_list] = QJsonValue(QJsonArray());
    rig.core.replies[vt::names::cmd::subtitles_choice] = QJsonValue("it");
    rig.start();
    ASSERT_TRUE(waitFor([&] { return rig.session->positionMs() > 300; }));
    EXPECT_TRUE(waitFor([&] { return rig.session->tracks().audioCodec() == "ac3"; }));
    EXPECT_TRUE(waitFor([&] {
        return rig.session->tracks().volume() > 99.9 && rig.session->tracks().volume() < 100.1;
    }));
    // The remembered "it" switched on the ita subtitle.
    EXPECT_TRUE(waitFor([&] {
        for (const Track& t : rig.mpv->tracks())
            if (t.type == "sub" && t.lang == "ita" && t.selected) return true;
        return false;
    }));
    ASSERT_TRUE(waitFor([&] { return rig.session->chapters().size() == 3; }));
    EXPECT_EQ(rig.session->chapters()[1], (Chapter{6000, "Recap"}));
    ASSERT_EQ(rig.session->segments().size(), 3);
    EXPECT_EQ(rig.session->segments()[0], (Segment{"intro", 0, 6000}));
    EXPECT_EQ(rig.session->segments()[1], (Segment{"recap", 6000, 12000}));
    // The last chapter lasts until the end of the video.
    EXPECT_EQ(rig.session->segments()[2], (Segment{"credits", 12000, rig.session->durationMs()}));
    // 20 s of a title that runs 90 minutes: a notice clip, never reported.
    EXPECT_EQ(rig.sentCount(vt::names::cmd::playback_update), 0);
}

TEST(PlayerPlay, PlaceholderLengthsChapterLimitAndFrameRate) {
    MediaServer server(media().dir.path());
    // Of a title known to run 90 minutes.
    for (const char* name : {"c119.mkv", "c120.mkv"}) {
        PlayRig rig(server.url(name));
        rig.route.runtimeMinutes = 90;
        rig.start();
        ASSERT_TRUE(waitFor([&] { return rig.session->durationMs() > 0; })) << name;
        EXPECT_EQ(rig.session->isPlaceholder(), QString(name) == "c119.mkv");
        EXPECT_EQ(rig.sentCount(vt::names::cmd::playback_update),
                  QString(name) == "c119.mkv" ? 0 : 1);
    }
    PlayRig many(server.url("many.mkv"));
    many.start();
    ASSERT_TRUE(waitFor([&] { return many.session->chapters().size() == 64; }));

    PlayRig fps(server.url("fps.mkv"));
    fps.host.settings = {{"matchRefreshRate", true}};
    fps.core.replies[vt::names::cmd::display_matchRate] = QJsonValue(QJsonObject{});
    fps.start();
    // The rate is asked for once the length is known: the open and the read each get their bound.
    ASSERT_TRUE(waitFor([&] { return fps.session->durationMs() > 0; }));
    ASSERT_TRUE(waitFor([&] { return fps.core.callsOf(vt::names::cmd::display_matchRate) == 1; }));
    EXPECT_NEAR(fps.core.calls.back().args.value("fps").toDouble(), 23.976, 0.001);
}

// The end of a stream: a film played to its end leaves the player and is saved as watched; a
// short notice clip shows its sentence; a resume position past the end of this source starts it
// from the beginning. Each within a few seconds of mpv's end of the file.
TEST(PlayerPlay, TheEndLeavesANoticeClipSaysSoAndAResumePastTheEndStartsOver) {
    MediaServer server(media().dir.path());
    PlayRig film(server.url("c120.mkv"));
    film.host.resume = 117'000;
    film.start();
    ASSERT_TRUE(waitFor([&] { return film.session->positionMs() > 117'000; }));
    EXPECT_TRUE(waitFor([&] { return film.host.actions.contains("pop"); }, 10'000))
        << film.host.actions.join(", ").toStdString();
    EXPECT_EQ(film.lastSent(vt::names::cmd::progress_save).value("positionMs").toInteger(),
              120'000);
    EXPECT_EQ(film.session->error(), std::nullopt);

    PlayRig notice(server.url("c3.mkv"));
    notice.route.runtimeMinutes = 90;
    notice.start();
    EXPECT_TRUE(waitFor([&] { return notice.session->error().has_value(); }, 10'000));
    EXPECT_EQ(notice.session->error(), "The source sent a short notice clip instead of the video");
    EXPECT_FALSE(notice.host.actions.contains("pop"));
    EXPECT_EQ(notice.sentCount(vt::names::cmd::progress_save), 0);

    // A resume at 2:12 on a source of two minutes.
    PlayRig past(server.url("c120.mkv"));
    past.host.resume = 132'000;
    past.start();
    // mpv first tells the asked start; then the source plays from its beginning.
    EXPECT_TRUE(waitFor(
        [&] { return past.session->positionMs() > 500 && past.session->positionMs() < 10'000; },
        10'000))
        << past.session->positionMs();
    EXPECT_EQ(past.session->durationMs(), 120'000);
    EXPECT_EQ(past.session->error(), std::nullopt);
    EXPECT_FALSE(past.host.actions.contains("pop"));
}

// A clip of a minute is a clip, not a notice, without a runtime or with a short one, and a film
// that played to its end ends there whether or not a sound device opened: mpv's null output, and
// ALSA asked for a card that isn't there (as on a PC whose HDMI sound isn't set up), which says
// once that no sound output was found. Each leaves the player with its progress saved.
TEST(PlayerPlay, AShortClipAndAFilmWithoutSoundEndNormally) {
    MediaServer server(media().dir.path());
    struct Case {
        const char* what;
        QVariant runtime;
        const char* ao;
    };
    const Case cases[] = {
        {"no runtime", QVariant(), "null"},
        {"a runtime of 2 minutes", QVariant(2), "null"},
        {"no sound device", QVariant(), "alsa"},
    };
    const QByteArray card = qgetenv("ALSA_CARD");
    qputenv("ALSA_CARD", "vantrel-no-such-card");
    for (const Case& c : cases) {
        qputenv("VANTREL_TEST_AO", c.ao);
        PlayRig rig(server.url("s60.mkv"));
        rig.route.runtimeMinutes = c.runtime;
        rig.host.resume = 55'000;
        rig.start();
        qputenv("VANTREL_TEST_AO", "null");
        ASSERT_TRUE(waitFor([&] { return rig.session->positionMs() > 55'000; }, 20'000)) << c.what;
        EXPECT_FALSE(rig.session->isPlaceholder()) << c.what;
        const bool soundless = QByteArray(c.ao) == "alsa";
        if (soundless) {
            EXPECT_EQ(rig.session->overlay().note(), "No sound output was found.") << c.what;
        }
        EXPECT_TRUE(waitFor([&] { return rig.host.actions.contains("pop"); }, 15'000))
            << c.what << ": " << rig.session->error().value_or("no error").toStdString();
        EXPECT_EQ(rig.session->error(), std::nullopt) << c.what;
        // Saved at its end (the sound's encoder adds a few milliseconds).
        EXPECT_NEAR(rig.lastSent(vt::names::cmd::progress_save).value("positionMs").toInteger(),
                    60'000, 100)
            << c.what;
    }
    if (card.isNull())
        qunsetenv("ALSA_CARD");
    else
        qputenv("ALSA_CARD", card);
}

// The media server goes away mid-play: once the buffer has played, the error view says the
// source stopped, within 10 s of the loss, and the position reached is kept.
TEST(PlayerPlay, AServerThatStopsMidPlayShowsTheErrorView) {
    MediaServer server(media().dir.path());
    PlayRig rig(server.slowUrl("long.mkv", 80'000));
    rig.start();
    ASSERT_TRUE(waitFor([&] { return rig.session->positionMs() > 2000; }));
    server.stop();
    QElapsedTimer lost;
    lost.start();
    const qint64 bufferedMs = rig.session->bufferMs() - rig.session->positionMs();
    ASSERT_TRUE(waitFor([&] { return rig.session->error().has_value(); }, 30'000))
        << "still at " << rig.session->positionMs();
    EXPECT_LT(lost.elapsed(), std::max<qint64>(bufferedMs, 0) + 10'000)
        << "buffered " << bufferedMs << " ms";
    EXPECT_EQ(rig.session->error(), "The source stopped sending the video");
    EXPECT_TRUE(rig.asked.empty()) << "no other source for a stream that had begun";
    EXPECT_GT(rig.session->durationMs(), 0);
    EXPECT_FALSE(rig.host.actions.contains("pop"));
    const qint64 reached = rig.session->positionMs();
    EXPECT_GT(reached, 2000);
    rig.session->close();
    EXPECT_EQ(rig.lastSent(vt::names::cmd::progress_save).value("positionMs").toInteger(), reached);
}

// A session may close its screen, and so destroy the player, from inside one of the player's
// calls out; the player reads no more events and calls out no more after that.
TEST(PlayerPlay, DestroyedFromItsOwnCallbacks) {
    struct Listener final : MediaPlayer::Listener {
        std::function<void()> onFailed;
        int failures = 0;
        void positionChanged(qint64) override {}
        void durationChanged(qint64) override {}
        void bufferChanged(qint64) override {}
        void playingChanged(bool) override {}
        void bufferingChanged(bool) override {}
        void volumeChanged(double) override {}
        void tracksChanged(const QList<Track>&) override {}
        void currentTrackChanged() override {}
        void completed() override {}
        void failed(const QString&) override {
            ++failures;
            if (onFailed) onFailed();
        }
    };
    const QString missing = media().path("absent.mkv");
    for (const bool fromListener : {true, false}) {
        SCOPED_TRACE(fromListener ? "the listener destroys it" : "the open's done destroys it");
        auto made = MpvPlayer::create();
        ASSERT_TRUE(made.has_value());
        std::unique_ptr<MpvPlayer> player = std::move(*made);
        Listener listener;
        player->setListener(&listener);
        // No picture: the load goes out at once.
        player->setProperty("vid", "no", nullptr);
        bool opened = false;
        if (fromListener) listener.onFailed = [&] { player.reset(); };
        player->open(missing, {}, std::nullopt, [&](tl::expected<void, QString> result) {
            opened = true;
            EXPECT_FALSE(result.has_value());
            if (!fromListener) player.reset();
        });
        ASSERT_TRUE(waitFor([&] { return !player; }));
        QTest::qWait(300); // what mpv still had queued
        EXPECT_TRUE(opened);
        EXPECT_EQ(listener.failures, fromListener ? 1 : 0);
    }
}

// The real core's "play.fallback" replaces a stream whose address answers 404 with the stream of
// an add-on. A core that doesn't serve stream choice answers the command as unknown, and the
// test says so and skips.
// The real core, started once for the program, through the interface's core link.
vt::CoreLink* realCore() {
    return &test::stagedCore();
}

// Writes value as JSON at path inside the media folder (an add-on of static files).
bool putJson(const QString& path, const QJsonObject& value) {
    return media().putJson(path, value);
}

// Installs the add-on whose manifest is at manifestPath on the server; says whether it took.
bool install(vt::CoreLink& core, const MediaServer& server, const QString& manifestPath) {
    std::optional<bool> installed;
    core.call(vt::names::cmd::addons_install, {{"url", server.url(manifestPath)}},
              [&](tl::expected<QJsonValue, QString> reply) { installed = reply.has_value(); });
    return waitFor([&] { return installed.has_value(); }) && *installed;
}

TEST(PlayerPlay, RealCoreFallbackAfterNotFound) {
    vt::CoreLink* link = realCore();
    std::optional<QString> probe;
    link->call(vt::names::cmd::play_fallback,
               {{"meta", QJsonObject{{"id", "tt9"}, {"type", "movie"}}},
                {"videoId", "tt9"},
                {"exclude", QJsonArray()}},
               [&](tl::expected<QJsonValue, QString> reply) {
                   probe = reply ? QString() : reply.error();
               });
    ASSERT_TRUE(waitFor([&] { return probe.has_value(); }));
    if (probe->startsWith("unknown method"))
        GTEST_SKIP() << "the core answers \"play.fallback\" as unknown: " << probe->toStdString();

    MediaServer server(media().dir.path());
    server.missing("first.mkv");
    // An add-on of static files beside the clips, whose one stream is a clip that plays.
    const auto put = putJson;
    ASSERT_TRUE(put("addon/manifest.json", QJsonObject{{"id", "org.vantrel.clips"},
                                                       {"version", "1.0.0"},
                                                       {"name", "Clips"},
                                                       {"types", QJsonArray{"movie"}},
                                                       {"idPrefixes", QJsonArray{"tt"}},
                                                       {"resources", QJsonArray{"stream"}},
                                                       {"catalogs", QJsonArray()}}));
    ASSERT_TRUE(put(
        "addon/stream/movie/tt9.json",
        QJsonObject{{"streams",
                     QJsonArray{QJsonObject{{"name", "Clip"}, {"url", server.url("c120.mkv")}}}}}));
    ASSERT_TRUE(install(*link, server, "addon/manifest.json"));

    PlayRig rig(server.url("first.mkv"));
    streams::StreamTokens tokens;
    streams::TokenEvents playStatus(*link, "playStatus");
    streams::PlayStarter starter(*link, tokens, playStatus);
    rig.starter = bestStreamThrough(starter);
    rig.start();
    ASSERT_TRUE(waitFor([&] { return rig.session->positionMs() > 500; }))
        << rig.session->error().value_or("").toStdString();
    ASSERT_EQ(rig.asked.size(), 1u);
    EXPECT_TRUE(rig.asked[0].fallback);
}

// The torrent seeder of the core's tests (python3-libtorrent on 127.0.0.1, behind its own
// tracker), started once for the program; its JSON line, or an empty object when it can't run.
QJsonObject seeder() {
    static QProcess* process = nullptr;
    static QJsonObject described;
    if (process) return described;
    process = new QProcess; // ends with the program; the seeder goes once its parent has
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start("/usr/bin/python3", {vt::testing::treePath(VT_TORRENT_SCRIPTS "/seeder.py"),
                                        media().dir.filePath("seeder")});
    if (process->waitForStarted(10'000) && waitFor([] { return process->canReadLine(); }, 60'000))
        described = QJsonDocument::fromJson(process->readLine()).object();
    return described;
}

// A torrent stream end to end: an add-on's infoHash stream, resolved by the real core to its
// local streaming address with an Authorization header, plays in the picture item and seeks.
TEST(PlayerPlay, RealCoreTorrentStreamPlaysAndSeeks) {
    vt::CoreLink* link = realCore();
    const QJsonObject seeded = seeder();
    ASSERT_FALSE(seeded.isEmpty()) << "the seeder (python3-libtorrent) didn't start";
    const QString hash = seeded.value("movie").toObject().value("hash").toString();
    const QString tracker = seeded.value("tracker").toString();

    MediaServer server(media().dir.path());
    ASSERT_TRUE(putJson("seeded/manifest.json", QJsonObject{{"id", "org.vantrel.seeded"},
                                                            {"version", "1.0.0"},
                                                            {"name", "Seeded"},
                                                            {"types", QJsonArray{"movie"}},
                                                            {"idPrefixes", QJsonArray{"tt7"}},
                                                            {"resources", QJsonArray{"stream"}},
                                                            {"catalogs", QJsonArray()}}));
    ASSERT_TRUE(putJson("seeded/stream/movie/tt7.json",
                        QJsonObject{{"streams", QJsonArray{QJsonObject{
                                                    {"name", "Seeded"},
                                                    {"infoHash", hash},
                                                    {"fileIdx", 0},
                                                    {"sources", QJsonArray{"tracker:" + tracker}},
                                                }}}}));
    ASSERT_TRUE(install(*link, server, "seeded/manifest.json"));

    // No debrid service: the torrent goes to the core's own engine.
    std::optional<bool> direct;
    link->call(vt::names::cmd::player_set, {{"key", "torrentDirect"}, {"value", true}},
               [&](tl::expected<QJsonValue, QString> reply) { direct = reply.has_value(); });
    ASSERT_TRUE(waitFor([&] { return direct.has_value(); }));
    ASSERT_TRUE(*direct);
    // The torrent as the user picks it from the stream list.
    const QJsonObject meta{{"id", "tt7"}, {"type", "movie"}, {"name", "Seeded"}};
    constexpr int kToken = 7007;
    std::function<QString(const QJsonValue&)> torrentRow = [&](const QJsonValue& v) -> QString {
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            if (o.value("torrent").toBool() && o.value("key").isString())
                return o.value("key").toString();
            for (const QJsonValue& child : o)
                if (QString key = torrentRow(child); !key.isEmpty()) return key;
        } else if (v.isArray()) {
            for (const QJsonValue& child : v.toArray())
                if (QString key = torrentRow(child); !key.isEmpty()) return key;
        }
        return {};
    };
    QString key;
    link->on("streams", [&](const QJsonValue& event) {
        if (key.isEmpty()) key = torrentRow(event);
    });
    link->send(vt::names::cmd::streams_open,
               {{"token", kToken}, {"meta", meta}, {"videoId", "tt7"}});
    ASSERT_TRUE(waitFor([&] { return !key.isEmpty(); }, 30'000));
    std::optional<QJsonObject> start;
    link->call(vt::names::cmd::streams_play, {{"token", kToken}, {"key", key}},
               [&](tl::expected<QJsonValue, QString> reply) {
                   start = reply ? reply->toObject()
                                 : QJsonObject{{"ok", false}, {"message", reply.error()}};
               });
    ASSERT_TRUE(waitFor([&] { return start.has_value(); }, 60'000));
    ASSERT_TRUE(start->value("ok").toBool()) << start->value("message").toString().toStdString();
    const QString url = start->value("url").toString();
    ASSERT_TRUE(url.startsWith("http://127.0.0.1:")) << url.toStdString();
    ASSERT_TRUE(start->value("headers").toObject().contains("Authorization"));

    PlayRig rig(url);
    rig.route.meta = MetaPreview(QJsonObject{{"id", "tt7"}, {"type", "movie"}, {"name", "Seeded"}});
    rig.route.videoId = "tt7";
    const QJsonObject headers = start->value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        rig.route.headers.insert(it.key(), it.value().toString());
    rig.start();
    ASSERT_TRUE(waitFor([&] { return rig.session->positionMs() > 500; }, 60'000))
        << rig.session->error().value_or("no error").toStdString();
    ASSERT_TRUE(waitFor([&] { return rig.screen->picture()->frames() > 1; }));
    EXPECT_EQ(rig.session->error(), std::nullopt);
    EXPECT_TRUE(rig.asked.empty());

    const qint64 target = rig.session->durationMs() / 2;
    const int framesBefore = rig.screen->picture()->frames();
    rig.session->overlay().seekTo(target);
    EXPECT_TRUE(waitFor([&] { return rig.session->positionMs() >= target; }, 60'000))
        << "at " << rig.session->positionMs() << " of " << rig.session->durationMs();
    EXPECT_TRUE(waitFor([&] { return rig.screen->picture()->frames() > framesBefore + 1; }));
    rig.session->close();
    QTest::qWait(100); // the render context goes on the render thread
}

// Our subtitles add-on built with the add-on SDK, under node from the add-on peer's folder:
// "listening <port>" first, gone when its stdin closes.
struct SubtitlesAddon {
    QProcess node;
    int port = 0;
    explicit SubtitlesAddon(const QJsonArray& subtitles) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("VT_PEER_ID", "org.vantrel.subs.sync");
        env.insert("VT_PEER_NAME", "Sync Subs");
        env.insert("VT_PEER_SUBTITLES", QJsonDocument(subtitles).toJson(QJsonDocument::Compact));
        node.setProcessEnvironment(env);
        node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        node.start("node", {vt::testing::treePath(VT_SUBTITLES_PEER), "0"});
        if (node.waitForStarted(10'000) && waitFor([&] { return node.canReadLine(); }, 30'000)) {
            const QByteArray line = node.readLine().trimmed();
            if (line.startsWith("listening ")) port = line.mid(10).toInt();
        }
    }
    ~SubtitlesAddon() {
        node.closeWriteChannel();
        if (!node.waitForFinished(3000)) node.kill();
        node.waitForFinished(3000);
    }
    QString manifest() const { return QString("http://127.0.0.1:%1/manifest.json").arg(port); }
};

// The automatic sync end to end: a video whose sound is espeak-ng speech, the real core, and our
// SDK add-on offering a subtitle 2.37 s early. The subtitle is chosen in the subtitle menu and
// the Timing dialog's automatic sync pressed, all with keys; mpv's "sub-delay" ends at the shift
// and no audio file is left behind.
TEST(PlayerPlay, RealCoreAutomaticSyncPutsTheSubtitleOnTheSpeech) {
    const QString speechDir = media().path("speech");
    QDir().mkpath(speechDir);
    ASSERT_EQ(
        QProcess::execute(
            "python3", {vt::testing::treePath(VT_SOURCE_DIR "/core/tests/subtitles/make_speech.py"),
                        speechDir}),
        0);
    ASSERT_TRUE(media().ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=2:duration=480", "-i",
                                speechDir + "/speech.wav", "-af", "apad=whole_dur=480", "-t", "480",
                                "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                media().path("speech.mkv")}));
    // Each sentence's cue 2.37 s early: shown 2.37 s later it is on the speech.
    QFile times(speechDir + "/sentences.txt");
    ASSERT_TRUE(times.open(QIODevice::ReadOnly));
    const auto stamp = [](double t) {
        const qint64 ms = qRound64(t * 1000);
        return QString("%1:%2:%3,%4")
            .arg(ms / 3'600'000, 2, 10, QChar('0'))
            .arg(ms / 60'000 % 60, 2, 10, QChar('0'))
            .arg(ms / 1000 % 60, 2, 10, QChar('0'))
            .arg(ms % 1000, 3, 10, QChar('0'));
    };
    QByteArray srt;
    int n = 0;
    for (const QByteArray& line : times.readAll().split('\n')) {
        const auto parts = line.split(' ');
        if (parts.size() != 2) continue;
        srt += QString("%1\n%2 --> %3\nLine %1\n\n")
                   .arg(++n)
                   .arg(stamp(parts[0].toDouble() - 2.37))
                   .arg(stamp(parts[1].toDouble() - 2.37))
                   .toUtf8();
    }
    media().write("early.srt", srt);

    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    vt::CoreLink* link = realCore();
    MediaServer server(media().dir.path());
    SubtitlesAddon addon(QJsonArray{
        QJsonObject{{"id", "early"}, {"url", server.url("early.srt")}, {"lang", "eng"}}});
    ASSERT_GT(addon.port, 0) << "the SDK add-on didn't start";
    std::optional<bool> installed;
    link->call(vt::names::cmd::addons_install, {{"url", addon.manifest()}},
               [&](tl::expected<QJsonValue, QString> reply) { installed = reply.has_value(); });
    ASSERT_TRUE(waitFor([&] { return installed.has_value(); }) && *installed);

    PlayRig rig(server.url("speech.mkv"));
    rig.link = link;
    rig.start();
    ASSERT_TRUE(waitFor([&] { return rig.session->positionMs() > 300; }, 30'000));
    ASSERT_TRUE(waitFor([&] { return !rig.session->tracks().addonChoices().isEmpty(); }, 30'000))
        << "the core's subtitle list came";
    rig.session->overlay().togglePlay(); // the stretch then starts at 30 s, on the speech

    // From here on the keys go through remote input, as in the program.
    vt::testing::startInput();
    QQuickWindow& window = rig.screen->window;
    vt::testing::watchWindow(&window);
    window.requestActivate();
    ASSERT_TRUE(waitFor([&] { return window.isActive(); }));
    PlayerOverlay& overlay = rig.session->overlay();
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(&window, key);
        QTest::qWait(150);
    };
    // The control the remote's ring is on: its slot, or "".
    const auto focusedSlot = [&] { return overlay.slot(); };
    // Down to the slot's row of controls, then Left and Right along it, each key waiting for the
    // ring to move, so that none reads as a held key.
    const auto reach = [&](const QString& slot) {
        const auto step = [&](Qt::Key key) {
            const QString before = focusedSlot();
            press(key);
            return waitFor([&] { return focusedSlot() != before; }, 2000);
        };
        QStringList row;
        for (const QStringList& r : overlay.rows())
            if (r.contains(slot)) row = r;
        for (int i = 0; i < 4 && !row.contains(focusedSlot()); ++i)
            step(Qt::Key_Down);
        for (int i = 0; i < 20 && focusedSlot() != slot && row.contains(focusedSlot()); ++i)
            if (!step(row.indexOf(focusedSlot()) < row.indexOf(slot) ? Qt::Key_Right
                                                                     : Qt::Key_Left))
                break;
        return focusedSlot() == slot;
    };
    const auto layout = [&] {
        QString out;
        for (const QStringList& r : overlay.rows())
            out += "[" + r.join(",") + "] ";
        out += "at " + focusedSlot() + ", focus:";
        for (QQuickItem* i = window.activeFocusItem(); i; i = i->parentItem())
            out += " " + QString(i->metaObject()->className()) + "/" + i->objectName();
        return (out + (window.isActive() ? " active" : " inactive")).toStdString();
    };
    ASSERT_TRUE(reach("subtitles")) << layout();
    press(Qt::Key_Return);
    QObject* menu = rig.screen->item->findChild<QObject*>("menu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    // The texts of the focused item and the items around it: a menu row's label and detail, a
    // button's title.
    const auto focusedText = [&] {
        QStringList texts;
        for (QQuickItem* i = window.activeFocusItem(); i; i = i->parentItem()) {
            const QVariantMap row = i->property("modelData").toMap();
            texts << row.value("label").toString() << row.value("detail").toString()
                  << i->property("title").toString() << i->objectName();
        }
        texts.removeAll(QString());
        return texts.join(" / ");
    };
    for (int i = 0; i < 12 && !focusedText().contains("Sync Subs"); ++i)
        press(Qt::Key_Down);
    ASSERT_TRUE(focusedText().contains("Sync Subs")) << focusedText().toStdString();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return rig.session->tracks().canAutoSync(); }));

    ASSERT_TRUE(reach("sync")) << layout();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return overlay.dialogOpen(); }));
    for (int i = 0; i < 12 && !focusedText().contains("Sync subtitles automatically"); ++i)
        press(Qt::Key_Down);
    ASSERT_TRUE(focusedText().contains("Sync subtitles automatically"))
        << focusedText().toStdString();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return rig.session->tracks().syncing(); }));
    ASSERT_TRUE(waitFor([&] { return !rig.session->tracks().syncing(); }, 180'000));
    EXPECT_TRUE(overlay.note().startsWith("Subtitles synced")) << overlay.note().toStdString();
    std::optional<QString> delay;
    rig.mpv->property("sub-delay",
                      [&](tl::expected<QString, QString> got) { delay = got.value_or("none"); });
    ASSERT_TRUE(waitFor([&] { return delay.has_value(); }));
    EXPECT_NEAR(delay->toDouble(), 2.37, 0.1) << delay->toStdString();
    EXPECT_TRUE(QDir(runtime.path() + "/vantrel").entryList({"*.wav"}, QDir::Files).isEmpty());
    rig.session->close();
    QTest::qWait(100);
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace vt::player

int main(int argc, char** argv) {
    vt::player::test::drawWithOpenGl();
    QGuiApplication app(argc, argv);
    vt::player::test::playOnThisMachine();
    testing::InitGoogleTest(&argc, argv);
    return vt::player::test::runWithMedia(vt::player::media().made);
}
