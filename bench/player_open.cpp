// The integrated player's open and seek against a bare libmpv floor, under an X server with
// Mesa's software OpenGL. Ours: MpvPlayer drawing through PlayerSurface in a Qt Quick window,
// timed from loadfile to the first frame the item renders, and for 10 seeks while paused from
// the seek to the first video frame drawn after it (mpv's redraws of the old picture don't
// count); the clock starts once the item has its render context. The floor: libmpv with the same
// options rendering into an offscreen OpenGL framebuffer on one thread, no Qt Quick, timed the same
// way. Before each seek both have drawn everything mpv had for them. Runs of the two alternate.
//
// Then a lost server: a clip served at a bounded rate from a local server that is stopped once
// two seconds have played. Ours: the player screen on a real session, from the stop to the
// first frame drawn with the error view on it. The floor: bare libmpv with the player's own
// options (MpvPlayer::setOptions) drawing the same way as above, from the stop to its end-file.
//
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/player_open
#include "bridge/qt_links.h"
#include "features/player/mpv_core.h"
#include "features/player/mpv_player.h"
#include "features/player/playback_session.h"
#include "features/player/player_overlay.h"
#include "features/player/player_surface.h"
#include "features/player/tests/fake_player_host.h"
#include "features/player/tests/media_server.h"
#include "features/player/track_choices.h"
#include "features/streams/player_route.h"
#include "player_bench.h"
#include "testing/input_fakes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

using namespace vt::bench; // the floor, the figures, the clock and the wait

constexpr int kRuns = 5;
constexpr int kSeeks = 10;
constexpr double kSeekTargets[kSeeks] = {12.0, 3.0, 25.0, 7.5, 18.0, 1.0, 27.0, 14.0, 9.0, 21.0};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Timings {
    std::vector<double> open, seek;
};

// Ours: the player and its item in a window.
void runOurs(const std::string& file, Timings& out) {
    auto made = vt::player::MpvPlayer::create();
    if (!made) {
        std::fprintf(stderr, "libmpv: %s\n", qPrintable(made.error()));
        std::exit(1);
    }
    auto player = std::move(*made);
    QQuickWindow window;
    window.resize(1280, 720);
    auto* surface = new vt::player::PlayerSurface(window.contentItem());
    surface->setSize({1280, 720});
    surface->setSource(player.get());
    window.show();
    qint64 lastFrame = 0;
    QObject::connect(surface, &vt::player::PlayerSurface::frameRendered,
                     [&](qint64 ns) { lastFrame = ns; });
    // The floor makes its render context before its clock starts; so does ours (a load waits
    // for the picture item's context).
    waitFor([&] { return window.isExposed() && player->handle()->renderers.load() > 0; });

    player->setProperty("pause", "yes", nullptr);
    const qint64 start = nowNs();
    player->open(QString::fromStdString(file), {}, std::nullopt, nullptr);
    if (!waitFor([&] { return lastFrame > start; })) std::exit(2);
    out.open.push_back((lastFrame - start) / 1e6);
    for (double target : kSeekTargets) {
        QTest::qWait(150); // anything mpv still had is drawn
        const qint64 at = nowNs();
        player->seek(static_cast<qint64>(target * 1000));
        if (!waitFor([&] { return lastFrame > at; })) std::exit(3);
        out.seek.push_back((lastFrame - at) / 1e6);
    }
    surface->setSource(nullptr);
    delete surface;
    player.reset();
    QTest::qWait(50);
}

// The floor's draws: until a video frame comes (its time), or until mpv has had nothing to draw
// for ms.
Clock::time_point frameAfter(MpvFloor& f, QOpenGLFramebufferObject& fbo) {
    for (;;) {
        f.waitUpdate();
        if (f.draw(fbo).value_or(false)) return Clock::now();
    }
}
void settle(MpvFloor& f, QOpenGLFramebufferObject& fbo, int ms) {
    auto quiet = Clock::now();
    while (Clock::now() - quiet < std::chrono::milliseconds(ms)) {
        f.waitUpdate();
        if (f.draw(fbo)) quiet = Clock::now();
    }
}

// The floor: bare libmpv, same options, one thread drawing into an offscreen framebuffer.
void runFloor(const std::string& file, Timings& out) {
    Offscreen gl;
    QOpenGLFramebufferObject& fbo = *gl.fbo;

    MpvFloor f;
    const char* options[][2] = {
        {"title", "Vantrel"},
        {"vo", "libmpv"},
        {"hwdec", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"video-timing-offset", "0"},
        {"demuxer-max-bytes", "64MiB"},
        {"demuxer-max-back-bytes", "64MiB"},
        {"msg-level", "all=error"},
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"terminal", "no"},
        {"ao", "null"},
        {"pause", "yes"},
    };
    for (auto& o : options)
        mpv_set_option_string(f.mpv, o[0], o[1]);
    f.start();

    const auto start = Clock::now();
    const char* load[] = {"loadfile", file.c_str(), nullptr};
    mpv_command_async(f.mpv, 0, load);
    out.open.push_back(ms(frameAfter(f, fbo) - start));
    for (double target : kSeekTargets) {
        settle(f, fbo, 150);
        const std::string seconds = std::to_string(target);
        const char* seek[] = {"seek", seconds.c_str(), "absolute", nullptr};
        const auto at = Clock::now();
        mpv_command_async(f.mpv, 0, seek);
        out.seek.push_back(ms(frameAfter(f, fbo) - at));
    }
    f.stop();
}

// The lost server's clip: 150 s at about 37 kB/s, served at 80 kB/s, so the player stays a
// few seconds ahead of the picture.
constexpr std::size_t kServedBytesPerSecond = 80'000;
constexpr int kLostRuns = 3;

// Ours: the session and its screen, as the program has them, until the error view is drawn.
double lostOurs(const QString& folder) {
    using namespace vt::player;
    test::MediaServer server(folder);
    vt::input::test::FakeCore core;
    core.replies["skip.segments"] = QJsonValue(QJsonArray());
    core.replies["subtitles.list"] = QJsonValue(QJsonArray());
    core.replies["subtitles.choice"] = QJsonValue("");
    vt::bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    test::FakeHost host;
    PlayerRoute route;
    route.meta = MetaPreview(QJsonObject{{"id", "tt1"}, {"type", "movie"}, {"name", "Bench"}});
    route.videoId = "tt1";
    route.url = server.slowUrl("lost.mkv", kServedBytesPerSecond);
    PlayerEnv env{host.env(core, clock),
                  [](const BestStreamRequest&, auto done) {
                      done(QJsonObject{{"ok", false}});
                      return StopStart();
                  },
                  []() -> std::unique_ptr<MediaPlayer> { return std::move(*MpvPlayer::create()); }};
    PlaybackSession session(std::move(env), &route);
    session.start();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(VT_DATA_DIR));
    QQmlComponent component(&engine);
    component.setData("import Vantrel\nPlayerScreen {}", QUrl("bench.qml"));
    std::unique_ptr<QQuickItem> item(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"session", QVariant::fromValue(static_cast<QObject*>(&session))},
             {"route", QVariant::fromValue(static_cast<QObject*>(&route))}})));
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(4);
    }
    QQuickWindow window;
    window.resize(1280, 720);
    item->setParentItem(window.contentItem());
    item->setSize({1280, 720});
    window.show();
    auto* errorView = item->findChild<QQuickItem*>("errorView");
    if (!waitFor([&] { return session.positionMs() > 2000; }, 30000)) std::exit(5);
    qint64 drawn = 0;
    QObject::connect(&window, &QQuickWindow::afterFrameEnd, [&] {
        if (!drawn && errorView->isVisible()) drawn = nowNs();
    });
    const qint64 lost = nowNs();
    server.stop();
    if (!waitFor([&] { return drawn != 0; }, 60000)) std::exit(6);
    item.reset();
    session.close();
    QTest::qWait(100);
    return (drawn - lost) / 1e6;
}

// The floor: bare libmpv with the player's options, drawing as above, until its end-file.
double lostFloor(const QString& folder) {
    vt::player::test::MediaServer server(folder);
    const std::string url = server.slowUrl("lost.mkv", kServedBytesPerSecond).toStdString();
    Offscreen gl;
    QOpenGLFramebufferObject& fbo = *gl.fbo;

    MpvFloor f;
    vt::player::MpvPlayer::setOptions(f.mpv);
    f.start();
    const char* load[] = {"loadfile", url.c_str(), nullptr};
    mpv_command_async(f.mpv, 0, load);
    const auto played = [&] {
        double at = 0;
        return mpv_get_property(f.mpv, "time-pos", MPV_FORMAT_DOUBLE, &at) >= 0 && at > 2.0;
    };
    // Draws what mpv has until done(); a run that takes longer than limit ends the bench.
    const auto drawUntil = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto from = Clock::now();
        while (!done()) {
            f.waitUpdate();
            f.draw(fbo);
            if (Clock::now() - from > limit) std::exit(7);
        }
    };
    drawUntil(played, std::chrono::seconds(30));
    const auto lost = Clock::now();
    server.stop();
    drawUntil([&] { return f.ended; }, std::chrono::seconds(60));
    const double took = ms(f.endedAt - lost);
    f.stop();
    return took;
}

} // namespace

int main(int argc, char** argv) {
    drawWithOpenGl();
    QGuiApplication app(argc, argv);
    playSilently();

    QTemporaryDir dir;
    // The 1080p file of the open and the seeks, and the lost server's clip.
    const std::string file = dir.filePath("bench-1080p.mkv").toStdString();
    if (!makeClip(dir, "bench-1080p.mkv",
                  "testsrc2=size=1920x1080:rate=25:duration=30 -c:v libx264 "
                  "-preset veryfast -g 50 -pix_fmt yuv420p") ||
        !makeClip(dir, "lost.mkv",
                  "testsrc=size=320x240:rate=10:duration=150 -c:v libx264 -preset "
                  "ultrafast -b:v 300k"))
        return 1;

    Timings ours, floor;
    for (int run = 0; run < kRuns; ++run) {
        runFloor(file, floor);
        runOurs(file, ours);
    }
    std::vector<double> lostOursMs, lostFloorMs;
    for (int run = 0; run < kLostRuns; ++run) {
        lostFloorMs.push_back(lostFloor(dir.path()));
        lostOursMs.push_back(lostOurs(dir.path()));
        std::printf("lost server run %d: ours %.0f ms, floor %.0f ms\n", run + 1, lostOursMs.back(),
                    lostFloorMs.back());
    }
    const double openOurs = median(ours.open), openFloor = median(floor.open);
    const double seekOurs = p95(ours.seek), seekFloor = p95(floor.seek);
    const double openTarget = std::max(1.1 * openFloor, openFloor + 30.0);
    const double seekTarget = 1.2 * seekFloor;
    std::printf("first frame (median of %d): ours %.1f ms, floor %.1f ms, target <= %.1f ms: %s\n",
                kRuns, openOurs, openFloor, openTarget, openOurs <= openTarget ? "met" : "MISSED");
    std::printf("seek p95 (%d seeks): ours %.1f ms, floor %.1f ms, target <= %.1f ms: %s\n",
                kRuns * kSeeks, seekOurs, seekFloor, seekTarget,
                seekOurs <= seekTarget ? "met" : "MISSED");
    const double lostOursMedian = median(lostOursMs), lostFloorMedian = median(lostFloorMs);
    const double lostTarget = 1.2 * lostFloorMedian;
    std::printf("lost server to error view (median of %d): ours %.0f ms, floor %.0f ms (ratio "
                "%.2f), target <= %.0f ms: %s\n",
                kLostRuns, lostOursMedian, lostFloorMedian, lostOursMedian / lostFloorMedian,
                lostTarget, lostOursMedian <= lostTarget ? "met" : "MISSED");
    return 0;
}
