// A local torrent stream through libmpv: the core's engine streams the seeder's movie on
// 127.0.0.1 behind its Authorization header, and the session plays it with that header.

#include "fake_player_host.h"
#include "input_adapters.h"
#include "input_fakes.h"
#include "mpv_player.h"
#include "player_session.h"
#include "routes.h"

#include "runtime/async.h"
#include "seeder.h"
#include "torrent/stream_start.h"
#include "torrent_rig.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <clocale>
#include <gtest/gtest.h>

namespace vt::player {
namespace {

// Plays one torrent stream through two real mpv-backed sessions, first with the headers the engine
// returned and then with none, and expects playback in the first and an error in the second. The
// stream is started once and shared, so the headers are the one difference between the sessions.
// Each session runs on fakes for the core and host. Progress arrives through the Qt event loop, so
// the tests poll with a wait that keeps events running, and checks the condition once more after
// the time limit.
bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

struct Stream {
    QString url;
    QMap<QString, QString> headers;
};

const Stream& movieStream() {
    // A static local runs the lambda on the first call and keeps its result; if the lambda throws,
    // the next call tries again.
    static const Stream stream = [] {
        auto holder = vt::test::quiet_holder();
        auto started = async::block_on(
            torrent::start_stream(holder, vt::test::seeder().movie_hash, 0,
                                  {"tracker:" + vt::test::seeder().tracker}, {}, {}));
        // An ASSERT needs a function that returns void, so a failed start is thrown instead.
        if (!started) throw std::runtime_error(started.error());
        Stream s{QString::fromStdString(started->url), {}};
        for (const auto& [name, value] : started->headers)
            s.headers.insert(QString::fromStdString(name), QString::fromStdString(value));
        return s;
    }();
    return stream;
}

struct Session {
    vt::input::test::FakeCore core;
    vt::input::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    test::FakeHost host;
    PlayerRoute route;
    // Declared last so that it is destroyed first, while the route it points to and the fakes are
    // still there.
    std::unique_ptr<PlayerSession> session;

    Session(const QString& url, const QMap<QString, QString>& headers) {
        route.meta = MetaPreview(QJsonObject{{"id", "tt5"}, {"type", "movie"}});
        route.videoId = "tt5";
        route.url = url;
        route.headers = headers;
        PlayerEnv env{core, clock, host,
                      [](const BestStreamRequest&, std::function<void(const QJsonObject&)> done) {
                          done({{"ok", false}});
                      },
                      []() -> std::unique_ptr<MediaPlayer> {
                          auto made = MpvPlayer::create();
                          EXPECT_TRUE(made.has_value());
                          return std::move(*made);
                      }};
        session = std::make_unique<PlayerSession>(std::move(env), &route);
        session->start();
    }
};

TEST(PlayerTorrent, LocalStreamPlaysWithItsAuthorization) {
    const Stream& stream = movieStream();
    ASSERT_TRUE(stream.headers.contains("Authorization"));
    Session with(stream.url, stream.headers);
    EXPECT_TRUE(with.session->isTorrent());
    ASSERT_TRUE(waitFor([&] { return with.session->positionMs() > 500; }));
    EXPECT_EQ(with.session->error(), std::nullopt);

    // Without the header the server turns the player away.
    Session without(stream.url, {});
    ASSERT_TRUE(waitFor([&] { return without.session->error().has_value(); }));
    EXPECT_EQ(without.session->positionMs(), 0);
}

} // namespace
} // namespace vt::player

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // QGuiApplication can take the locale from the environment, and libmpv needs the C numeric
    // locale, so this comes after the application is made.
    std::setlocale(LC_NUMERIC, "C");
    qputenv("VANTREL_TEST_AO", "null");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
