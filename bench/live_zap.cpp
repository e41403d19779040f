// Zapping between live channels: three MPEG-TS channels made by ffmpeg, served on loopback, 30
// zaps each way. Ours: the live player's screen in a Qt Quick window under an X server with
// Mesa's software OpenGL, its session on MpvPlayer with the live buffer, timed from the Down key
// to the first frame of the new channel that our item draws (the first after mpv restarted
// playback on the new file). The floor: bare libmpv with the player's own options and the same
// per-address properties, drawing into an offscreen OpenGL framebuffer on one thread, timed
// from "loadfile" of the next channel to its first video frame. Runs alternate in blocks.
//
// Run: flock /tmp/vt-bench.lock taskset -c 12-15 xvfb-run -a -s "-screen 0 1920x1080x24"
//        build-bench/bench/live_zap
#include "bridge/qt_links.h"
#include "features/livetv/live_route.h"
#include "features/livetv/player/live_session.h"
#include "features/player/mpv_core.h"
#include "features/player/mpv_player.h"
#include "features/player/player_surface.h"
#include "frame/feature_env.h"
#include "player_bench.h"
#include "support/fake_iptv.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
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
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

using namespace vt::bench; // the floor, the figures, the clock and the wait

constexpr int kBlocks = 3;
constexpr int kZapsPerBlock = 10;
constexpr const char* kChannels[] = {"one.ts", "two.ts", "three.ts"};

// The core's side of a tune: each channel's address at once, and an empty guide.
class Core final : public vt::CoreLink {
  public:
    explicit Core(std::string base) : base_(std::move(base)) {}
    void on(const QString&, Handler) override {}
    QJsonValue last(const QString&) const override { return QJsonValue::Undefined; }
    void send(const QString&, const QJsonObject&) override {}
    void call(const QString& command, const QJsonObject& args, Reply done) override {
        if (command == "livetv.play")
            done(QJsonObject{
                {"url", QString::fromStdString(base_) + "/ch/" + args.value("id").toString()}});
        else if (command == "livetv.guide")
            done(QJsonObject{});
        else
            done(tl::unexpected(QString("not here")));
    }

  private:
    std::string base_;
};

std::vector<double> restartShare, floorRestartShare;

std::vector<double> runOurs(const std::string& base, int zaps) {
    Core core(base);
    vt::bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    vt::test::QuietNav nav;
    vt::FeatureHost host;
    vt::FeatureShared shared;
    vt::FeatureEnv env{core,
                       clock,
                       nav,
                       host,
                       [](const QString&) { return true; },
                       [] { return QDateTime::currentDateTime(); },
                       shared};
    vt::player::MpvPlayer* mpv = nullptr;
    vt::livetv::LivePlayerEnv live{env,
                                   [&]() -> std::unique_ptr<vt::player::MediaPlayer> {
                                       auto made = vt::player::MpvPlayer::create(
                                           vt::player::MpvOptions{32 * 1024 * 1024});
                                       if (!made) std::exit(1);
                                       mpv = made->get();
                                       return std::move(*made);
                                   },
                                   nullptr};
    vt::livetv::LiveRoute route(kChannels[0], {kChannels[0], kChannels[1], kChannels[2]});
    vt::livetv::LiveSession session(std::move(live), &route);
    session.start();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.resize(1280, 720);
    QQmlComponent component(&engine);
    component.setData("import Vantrel\nLivePlayerScreen {}", QUrl("live_zap.qml"));
    std::unique_ptr<QQuickItem> screen(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"session", QVariant::fromValue(static_cast<QObject*>(&session))}})));
    if (!screen) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    screen->setParentItem(window.contentItem());
    screen->setSize({1280, 720});
    window.show();
    screen->forceActiveFocus();

    auto* surface = session.findChild<vt::player::PlayerSurface*>("livePicture");
    qint64 lastFrame = 0;
    bool restarted = false;
    qint64 firstAfterRestart = 0, restartAt = 0;
    QObject::connect(surface, &vt::player::PlayerSurface::frameRendered, [&](qint64 ns) {
        lastFrame = ns;
        if (restarted && !firstAfterRestart) firstAfterRestart = ns;
    });
    QObject::connect(mpv, &vt::player::MpvPlayer::playbackRestarted, [&] {
        restarted = true;
        restartAt = nowNs();
    });
    if (!waitFor([&] { return firstAfterRestart > 0; })) std::exit(2);

    std::vector<double> out;
    for (int i = 0; i < zaps; ++i) {
        QTest::qWait(1500); // the channel plays a while, as a viewer's would
        restarted = false;
        firstAfterRestart = 0;
        const qint64 at = nowNs();
        QTest::keyClick(&window, Qt::Key_Down);
        if (!waitFor([&] { return firstAfterRestart > 0; })) std::exit(3);
        out.push_back((firstAfterRestart - at) / 1e6);
        // Where the time went: to mpv's restart on the new file, then to our first frame.
        restartShare.push_back((restartAt - at) / 1e6);
    }
    session.close();
    screen.reset();
    QTest::qWait(50);
    return out;
}

// The floor's channel: mpv's per-address properties, as the live player sets them, then the
// load of the next address.
void loadChannel(mpv_handle* mpv, const std::string& url) {
    for (auto [name, value] : {std::pair{"cache", "yes"},
                               {"demuxer-readahead-secs", "30"},
                               {"sub-create-cc-track", "yes"}})
        mpv_set_property_string(mpv, name, value);
    const char* cmd[] = {"loadfile", url.c_str(), "replace", nullptr};
    mpv_command_async(mpv, 0, cmd);
}

// Draws until the first video frame after mpv restarted playback; the ms since from.
double untilFrame(MpvFloor& f, QOpenGLFramebufferObject& fbo, Clock::time_point from) {
    for (;;) {
        if (f.draw(fbo).value_or(false) && f.restarted)
            return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void playFor(MpvFloor& f, QOpenGLFramebufferObject& fbo, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        f.draw(fbo);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<double> runFloor(const std::string& base, int zaps) {
    Offscreen gl;
    QOpenGLFramebufferObject& fbo = *gl.fbo;
    MpvFloor f;
    vt::player::MpvPlayer::setOptions(f.mpv, vt::player::MpvOptions{32 * 1024 * 1024});
    mpv_set_option_string(f.mpv, "ao", "null");
    mpv_set_option_string(f.mpv, "msg-level", "all=error");
    f.start();
    f.restarted = false;
    loadChannel(f.mpv, base + "/ch/" + kChannels[0]);
    untilFrame(f, fbo, Clock::now());
    std::vector<double> out;
    for (int i = 0; i < zaps; ++i) {
        playFor(f, fbo, 1500);
        const auto at = Clock::now();
        f.restarted = false;
        loadChannel(f.mpv, base + "/ch/" + kChannels[(i + 1) % 3]);
        out.push_back(untilFrame(f, fbo, at));
        floorRestartShare.push_back(
            std::chrono::duration<double, std::milli>(f.restartAt - at).count());
    }
    f.stop();
    return out;
}

} // namespace

int main(int argc, char** argv) {
    drawWithOpenGl();
    QGuiApplication app(argc, argv);
    playSilently();
    QTemporaryDir dir;
    const char* patterns[] = {"testsrc", "smptebars", "testsrc2"};
    for (int i = 0; i < 3; ++i)
        if (!makeClip(dir, kChannels[i],
                      std::string(patterns[i]) +
                          "=size=1280x720:rate=25:duration=120 -f lavfi -i "
                          "sine=duration=120 -c:v libx264 -preset veryfast -g 25 "
                          "-c:a aac -f mpegts"))
            return 1;
    vt::test::FakeIptv provider;
    provider.files("/ch/", dir.path().toStdString());

    std::vector<double> ours, floor;
    for (int block = 0; block < kBlocks; ++block) {
        auto f = runFloor(provider.base(), kZapsPerBlock);
        floor.insert(floor.end(), f.begin(), f.end());
        auto o = runOurs(provider.base(), kZapsPerBlock);
        ours.insert(ours.end(), o.begin(), o.end());
    }
    std::printf("ours (ms):");
    for (double v : ours)
        std::printf(" %.1f", v);
    std::printf("\nfloor (ms):");
    for (double v : floor)
        std::printf(" %.1f", v);
    std::printf("\nkey or loadfile to mpv's restart: median ours %.1f ms, floor %.1f ms",
                median(restartShare), median(floorRestartShare));
    const double mo = median(ours), mf = median(floor), po = p95(ours), pf = p95(floor);
    std::printf("\nzap to first frame, %zu zaps: median ours %.1f ms, floor %.1f ms (ratio %.2f, "
                "target <= 1.25): %s\n",
                ours.size(), mo, mf, mo / mf, mo <= 1.25 * mf ? "met" : "MISSED");
    std::printf("p95 ours %.1f ms, floor %.1f ms (ratio %.2f, target <= 1.5): %s\n", po, pf,
                po / pf, po <= 1.5 * pf ? "met" : "MISSED");
    return 0;
}
