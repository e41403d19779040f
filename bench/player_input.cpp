// The player's keys against a bare seek, under an X server with Mesa's software OpenGL, on a
// 1080p file with the controls overlay and the stream information panel shown. Ours: a Right or
// J key event sent to the player screen's window, timed to the first frame drawn at the new
// position. The floor: the same targets sought on the MediaPlayer directly, in the same window.
// Then, while playing: the longest stall of the GUI thread and the p99 frame interval with the
// panel open, against the p99 with it closed.
//
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/player_input
#include "bridge/qt_links.h"
#include "features/player/mpv_player.h"
#include "features/player/playback_session.h"
#include "features/player/player_overlay.h"
#include "features/player/player_surface.h"
#include "features/player/tests/fake_player_host.h"
#include "features/player/track_choices.h"
#include "features/streams/player_route.h"
#include "testing/input_fakes.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace vt::player;

namespace {

constexpr int kSeeks = 20;

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

double pct(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

bool waitFor(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(1);
    return done();
}

// The screen on a real session.
struct Rig {
    vt::input::test::FakeCore core;
    vt::bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    test::FakeHost host;
    PlayerRoute route;
    std::unique_ptr<PlaybackSession> session;
    MpvPlayer* mpv = nullptr;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;
    PlayerSurface* surface = nullptr;

    explicit Rig(const QString& file) {
        route.meta = MetaPreview(QJsonObject{{"id", "tt1"}, {"type", "movie"}, {"name", "Bench"}});
        route.videoId = "tt1";
        route.url = file;
        route.title = "Bench.1080p";
        route.startMs = 40'000;
        host.settings = {{"streamInfo", true}};
        core.replies["skip.segments"] = QJsonValue(QJsonArray());
        core.replies["subtitles.list"] = QJsonValue(QJsonArray());
        core.replies["subtitles.choice"] = QJsonValue("");
        PlayerEnv env{host.env(core, clock),
                      [](const BestStreamRequest&, auto done) {
                          done(QJsonObject{{"ok", false}});
                          return StopStart();
                      },
                      [this]() -> std::unique_ptr<MediaPlayer> {
                          auto made = std::move(*MpvPlayer::create());
                          mpv = made.get();
                          return made;
                      }};
        session = std::make_unique<PlaybackSession>(std::move(env), &route);
        session->start();
        engine.addImportPath(QStringLiteral(VT_DATA_DIR));
        QQmlComponent component(&engine);
        component.setData("import Vantrel\nPlayerScreen {}", QUrl("bench.qml"));
        item.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"session", QVariant::fromValue(static_cast<QObject*>(session.get()))},
             {"route", QVariant::fromValue(static_cast<QObject*>(&route))}})));
        if (!item) std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        window.resize(1920, 1080);
        item->setParentItem(window.contentItem());
        item->setSize({1920, 1080});
        window.show();
        window.requestActivate();
        surface = item->findChild<PlayerSurface*>("picture");
    }
    ~Rig() {
        item.reset();
        session->close();
        QTest::qWait(200);
    }

    // Runs act while paused, then waits for the first video frame drawn (mpv's redraws of the
    // old picture aren't counted, so it is the seek's); the time from act to that frame in ms.
    double timed(const std::function<void()>& act) {
        qint64 frameNs = 0;
        auto f = QObject::connect(surface, &PlayerSurface::frameRendered, [&](qint64 ns) {
            if (!frameNs) frameNs = ns;
        });
        const qint64 start = nowNs();
        act();
        waitFor([&] { return frameNs != 0; });
        QObject::disconnect(f);
        return frameNs ? (frameNs - start) / 1e6 : 1e9;
    }
};

// The longest gap of a 1 ms GUI-thread timer while the event loop runs for ms.
double longestStall(int ms) {
    double stall = 0;
    qint64 tick = nowNs();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = nowNs();
        stall = std::max(stall, (now - tick) / 1e6);
        tick = now;
    });
    timer.start(1);
    // A plain event loop: QTest::qWait sleeps 10 ms between its passes, which would be the
    // longest "stall" measured.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return stall;
}

// Plays for ms; answers the frame intervals and the longest GUI-thread stall.
std::pair<std::vector<double>, double> watch(Rig& rig, int ms) {
    std::vector<double> intervals;
    qint64 last = 0;
    auto f = QObject::connect(rig.surface, &PlayerSurface::frameRendered, [&](qint64 ns) {
        if (last) intervals.push_back((ns - last) / 1e6);
        last = ns;
    });
    const double stall = longestStall(ms);
    QObject::disconnect(f);
    return {intervals, stall};
}

// What this X server and GL allow: a bare 1920x1080 Qt Quick window, none of ours, redrawn 25
// times a second (as the video asks) with a clock text changing once a second.
double bareWindowStall(int ms) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\n"
        "Window { width: 1920; height: 1080; visible: true; color: 'black'\n"
        "  property int n: 0\n"
        "  Rectangle { width: 400; height: 225; color: Qt.hsla((n % 25) / 25, 0.5, 0.5, 1) }\n"
        "  Text { y: 300; color: 'white'; font.pixelSize: 40; text: Math.floor(n / 25) }\n"
        "  Timer { interval: 40; repeat: true; running: true; onTriggered: n++ }\n"
        "}",
        QUrl("floor.qml"));
    std::unique_ptr<QObject> window(component.create());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 0;
    }
    QTest::qWait(1000);
    return longestStall(ms);
}

} // namespace

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    qputenv("VANTREL_TEST_AO", "null");
    QTemporaryDir dir;
    const QString file = dir.filePath("bench.mkv");
    const QString make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                         "testsrc2=size=1920x1080:rate=25:duration=90 -c:v libx264 -preset "
                         "ultrafast -g 25 '" +
                         file + "'";
    if (std::system(make.toLocal8Bit().constData()) != 0) {
        std::fprintf(stderr, "ffmpeg couldn't make the file\n");
        return 1;
    }
    Rig rig(file);
    if (!waitFor([&] { return rig.session->positionMs() >= 40'000 && rig.surface->frames() > 2; },
                 30000)) {
        std::fprintf(stderr, "the file didn't start\n");
        return 1;
    }
    rig.session->overlay().togglePlay(); // paused: every drawn frame is a seek's
    waitFor([&] { return !rig.session->playing(); });
    QTest::qWait(1500);

    // Right, Right, J, … from 40 s; the floor seeks to the same targets.
    std::vector<double> ours, floor;
    std::vector<qint64> targets;
    qint64 at = rig.session->positionMs();
    for (int i = 0; i < kSeeks; ++i) {
        const bool back = i % 3 == 2;
        at = std::clamp<qint64>(at + (back ? -30'000 : 10'000), 0, rig.session->durationMs());
        targets.push_back(at);
    }
    for (int i = 0; i < kSeeks; ++i) {
        const bool back = i % 3 == 2;
        rig.session->overlay().poke();
        ours.push_back(
            rig.timed([&] { QTest::keyClick(&rig.window, back ? Qt::Key_J : Qt::Key_Right); }));
        waitFor([&] { return std::llabs(rig.session->positionMs() - targets[i]) < 1000; });
        QTest::qWait(60);
    }
    for (int i = 0; i < kSeeks; ++i) {
        floor.push_back(rig.timed([&] { rig.mpv->seek(targets[i]); }));
        waitFor([&] { return std::llabs(rig.session->positionMs() - targets[i]) < 1000; });
        QTest::qWait(60);
    }
    const double oursP95 = pct(ours, 0.95), floorP95 = pct(floor, 0.95);
    std::printf("key to frame  p50 %.1f ms  p95 %.1f ms\n", pct(ours, 0.5), oursP95);
    std::printf("floor         p50 %.1f ms  p95 %.1f ms\n", pct(floor, 0.5), floorP95);
    std::printf("target: p95 <= floor + 20 ms = %.1f ms: %s\n", floorP95 + 20,
                oursP95 <= floorP95 + 20 ? "met" : "MISSED");

    // Playing, the panel open, then closed.
    rig.session->overlay().seekTo(10'000);
    rig.session->overlay().togglePlay();
    waitFor([&] { return rig.session->playing(); });
    QTest::qWait(1000);
    auto [open, openStall] = watch(rig, 6000);
    rig.session->overlay().toggleInfo();
    QTest::qWait(500);
    auto [closed, closedStall] = watch(rig, 6000);
    const double openP99 = pct(open, 0.99), closedP99 = pct(closed, 0.99);
    std::printf("panel open:   longest GUI stall %.2f ms, frame p99 %.1f ms (%zu frames)\n",
                openStall, openP99, open.size());
    std::printf("panel closed: longest GUI stall %.2f ms, frame p99 %.1f ms (%zu frames)\n",
                closedStall, closedP99, closed.size());
    rig.session->overlay().togglePlay();
    std::printf("floor, a bare Qt Quick window redrawn 25 times a second: longest GUI stall %.2f "
                "ms\n",
                bareWindowStall(6000));
    std::printf("target: stall <= 4 ms: %s; p99 open <= 1.1 x closed = %.1f ms: %s\n",
                openStall <= 4 ? "met" : "MISSED", 1.1 * closedP99,
                openP99 <= 1.1 * closedP99 ? "met" : "MISSED");
    return 0;
}
