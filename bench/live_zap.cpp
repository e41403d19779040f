// Zapping between live channels: three MPEG-TS channels made by ffmpeg, served on loopback, 30
// zaps each way. Ours: the live player's screen in a Qt Quick window under an X server with
// Mesa's software OpenGL, its session on MpvPlayer with the live buffer, timed from the Down key
// to the first frame of the new channel that our item draws (the first after mpv restarted
// playback on the new file). The floor: bare libmpv with the player's own options and the same
// per-address properties, drawing into an offscreen OpenGL framebuffer on one thread, timed
// from "loadfile" of the next channel to its first video frame. Runs alternate in blocks.
//
// Run: flock /tmp/vt-bench.lock taskset -c 12-15 xvfb-run -a -s "-screen 0 1920x1080x24" \
//        build-bench/bench/live_zap
#include "feature_env.h"
#include "input_fakes.h"
#include "live_player_session.h"
#include "live_route.h"
#include "mpv_core.h"
#include "mpv_player.h"
#include "player_surface.h"
#include "qt_links.h"
#include "support/fake_iptv.h"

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

constexpr int kBlocks = 3;
constexpr int kZapsPerBlock = 10;
constexpr const char* kChannels[] = {"one.ts", "two.ts", "three.ts"};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(0.95 * v.size()))];
}
qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}
bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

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

class Nav final : public vt::FeatureNav {
  public:
    bool isTop(qint64) const override { return true; }
    void pushStreams(const QJsonObject&, const QString&, const QString&, const QString&,
                     const QVariant&) override {}
    void pushPlayer(const QJsonObject&, const QJsonObject&, const QString&, const QString&,
                    const QVariant&) override {}
    void pushDetails(const QString&, const QString&, const QJsonObject&) override {}
    void pop() override {}
};

std::vector<double> restartShare, floorRestartShare;

std::vector<double> runOurs(const std::string& base, int zaps) {
    Core core(base);
    vt::bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    Nav nav;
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
    vt::livetv::LivePlayerSession session(std::move(live), &route);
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

struct Floor {
    mpv_handle* mpv = nullptr;
    mpv_render_context* render = nullptr;
    bool restarted = false;
    Clock::time_point restartAt;

    static void* proc(void*, const char* name) {
        return reinterpret_cast<void*>(QOpenGLContext::currentContext()->getProcAddress(name));
    }
    // Draws what mpv has; true for a video frame after the restart of the new file.
    bool draw(QOpenGLFramebufferObject& fbo) {
        while (mpv_event* e = mpv_wait_event(mpv, 0)) {
            if (e->event_id == MPV_EVENT_NONE) break;
            if (e->event_id == MPV_EVENT_PLAYBACK_RESTART) {
                restarted = true;
                restartAt = Clock::now();
            }
        }
        if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME)) return false;
        mpv_render_frame_info info{};
        mpv_render_param query{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
        mpv_render_context_get_info(render, query);
        const bool video = (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
                           !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
        mpv_opengl_fbo target{static_cast<int>(fbo.handle()), fbo.width(), fbo.height(), 0};
        int flip = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(render, params);
        QOpenGLContext::currentContext()->functions()->glFlush();
        return video && restarted;
    }
    void load(const std::string& url) {
        for (auto [name, value] : {std::pair{"cache", "yes"},
                                   {"demuxer-readahead-secs", "30"},
                                   {"sub-create-cc-track", "yes"}})
            mpv_set_property_string(mpv, name, value);
        restarted = false;
        const char* cmd[] = {"loadfile", url.c_str(), "replace", nullptr};
        mpv_command_async(mpv, 0, cmd);
    }
    double untilFrame(QOpenGLFramebufferObject& fbo, Clock::time_point from) {
        for (;;) {
            if (draw(fbo))
                return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    void playFor(QOpenGLFramebufferObject& fbo, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            draw(fbo);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

std::vector<double> runFloor(const std::string& base, int zaps) {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    context.create();
    context.makeCurrent(&surface);
    QOpenGLFramebufferObject fbo(1280, 720);
    Floor f;
    f.mpv = mpv_create();
    vt::player::MpvPlayer::setOptions(f.mpv, vt::player::MpvOptions{32 * 1024 * 1024});
    mpv_set_option_string(f.mpv, "ao", "null");
    mpv_set_option_string(f.mpv, "msg-level", "all=error");
    mpv_initialize(f.mpv);
    mpv_opengl_init_params gl{Floor::proc, nullptr};
    char api[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_create(&f.render, f.mpv, params);
    f.load(base + "/ch/" + kChannels[0]);
    f.untilFrame(fbo, Clock::now());
    std::vector<double> out;
    for (int i = 0; i < zaps; ++i) {
        f.playFor(fbo, 1500);
        const auto at = Clock::now();
        f.load(base + "/ch/" + kChannels[(i + 1) % 3]);
        out.push_back(f.untilFrame(fbo, at));
        floorRestartShare.push_back(
            std::chrono::duration<double, std::milli>(f.restartAt - at).count());
    }
    mpv_render_context_free(f.render);
    mpv_terminate_destroy(f.mpv);
    fbo.release();
    context.doneCurrent();
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    qputenv("VANTREL_TEST_AO", "null");
    QTemporaryDir dir;
    const char* patterns[] = {"testsrc", "smptebars", "testsrc2"};
    for (int i = 0; i < 3; ++i) {
        const std::string made =
            std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i ") + patterns[i] +
            "=size=1280x720:rate=25:duration=120 -f lavfi -i sine=duration=120 -c:v libx264 "
            "-preset veryfast -g 25 -c:a aac -f mpegts '" +
            dir.filePath(kChannels[i]).toStdString() + "'";
        if (std::system(made.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg couldn't make %s\n", kChannels[i]);
            return 1;
        }
    }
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
