// The player in the program: the staged interface on the real core, a film made by ffmpeg
// served from 127.0.0.1, played from its title page on real libmpv and driven by the keys a
// remote sends, under an X server of its own.
#include "features/details/details_route.h"
#include "features/player/tests/libmpv_rig.h"
#include "features/player/tests/media_server.h"
#include "features/streams/player_route.h"
#include "shell/nav.h"
#include "testing/program_window.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/staged_core.h"

#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <gtest/gtest.h>

namespace vt {
namespace {

using player::test::MediaServer;

QQuickWindow* window = nullptr;

struct Film : player::test::ClipFolder {
    bool made = ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=20", "-f",
                        "lavfi", "-i", "sine=f=440:d=20", "-c:v", "libx264", "-preset", "ultrafast",
                        "-c:a", "aac", path("film.mkv")});
};

const QJsonObject kFilm{{"id", "tt0110001"}, {"type", "movie"}, {"name", "Road Film"}};

RouteKind::Kind topKind() {
    AppRoute* top = Nav::instance()->top();
    return top ? top->kind() : RouteKind::main;
}

// The end of a film with its controls brought up by keys, played to the end or sought there
// from the seek bar: the title page comes back and the program lives on past every timer the
// player had running (its controls' hide after 3.5 s above all), three times over. On the way,
// the Play key pauses and plays.
TEST(PlayerCore, TheEndWithTheControlsUpLeavesTheProgramOnTheTitlePage) {
    Film film;
    ASSERT_TRUE(film.made);
    MediaServer server(film.dir.path());
    QTemporaryDir scratch;
    vt::testing::startStagedCore(QDir(scratch.path()));
    QQmlApplicationEngine engine;
    window = vt::testing::openProgramWindow(engine, "AppRoot");
    ASSERT_TRUE(window) << "the program's window opens and takes the focus";

    Nav::instance()->push(vt::details::route("movie", kFilm.value("id").toString(), kFilm));
    ASSERT_TRUE(player::test::waitFor([] { return topKind() == RouteKind::details; }));
    const auto shown = [](const char* time) {
        return player::test::waitFor(
            [time] { return itemText(window->contentItem(), "time").startsWith(time); });
    };
    for (int run = 1; run <= 3; ++run) {
        const bool seek = run != 2;
        SCOPED_TRACE(seek ? "sought to the end, run " + std::to_string(run) : "played to the end");
        auto* route = new PlayerRoute;
        route->meta = MetaPreview(kFilm);
        route->videoId = kFilm.value("id").toString();
        route->url = server.url("film.mkv");
        route->startMs = qint64(14'000);
        Nav::instance()->push(route);
        ASSERT_TRUE(player::test::waitFor([] { return topKind() == RouteKind::player; }));
        if (!seek) {
            // The one Play/Pause key of a remote (XF86AudioPlay) pauses the film and plays it on.
            ASSERT_TRUE(shown("0:15"));
            const auto playing = [] {
                QQuickItem* controls = findItem(window->contentItem(), "controls");
                QObject* session =
                    controls ? controls->property("session").value<QObject*>() : nullptr;
                return session && session->property("playing").toBool();
            };
            QTest::keyClick(window, Qt::Key_MediaPlay);
            EXPECT_TRUE(player::test::waitFor([&] { return !playing(); }, 3000)) << "paused";
            QTest::keyClick(window, Qt::Key_MediaPlay);
            EXPECT_TRUE(player::test::waitFor(playing, 3000)) << "playing again";
        }
        // Down in the last seconds brings the controls up on Play.
        ASSERT_TRUE(shown("0:17")) << itemText(window->contentItem(), "time").toStdString();
        QTest::keyClick(window, Qt::Key_Down);
        // Up rings the seek bar and Right jumps 10 s: the end.
        if (seek) {
            QTest::keyClick(window, Qt::Key_Up);
            QTest::keyClick(window, Qt::Key_Right);
        }
        ASSERT_TRUE(player::test::waitFor([] { return topKind() == RouteKind::details; }, 10'000))
            << "the film ends and its title page shows";
        QTest::qWait(4500);
        EXPECT_EQ(topKind(), RouteKind::details);
        EXPECT_TRUE(window->isVisible());
    }
}

} // namespace
} // namespace vt

int main(int argc, char** argv) {
    qputenv("VANTREL_TEST_AO", "null");
    // On the X server: the picture is drawn with OpenGL.
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
