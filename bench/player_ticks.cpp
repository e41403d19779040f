// Position ticks on the player screen: the GUI thread's CPU time per tick, binding evaluations,
// polish and (with the basic render loop) the drawing included. Under an X server with Mesa's
// software OpenGL, on a 60 s clip made with ffmpeg and opened by libmpv: once the clip plays,
// libmpv is paused under a session that still thinks it plays (the controls hide as in
// playback), and the bench sends the session 1,000 position ticks, one every 10 ms.
//
// Three scenes on the same session and the same ticks, in one window, each against a floor that
// shows what the scene shows of the position and nothing else:
// - screen: the player screen, the controls hidden as in playback; its floor, "floor hidden",
//   a binding to the session's position in an item that draws nothing (what a screen that
//   shows no position must still do on a tick);
// - controls shown: the same with the controls overlay up (the seek bar and time drawn); its
//   floor, "floor shown", a text of the position and the length and a bar as long as the
//   played part, bound to the session;
// - all notified: the player screen with every NOTIFY signal of the session, its overlay and
//   its track choices sent on each tick, as one shared signal would (against "floor hidden").
// Target: the screen's median ≤ 2 × its floor's, the controls hidden or shown.
//
// Run: xvfb-run -a -s "-screen 0 1280x720x24" build-bench/bench/player_ticks [rounds]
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
#include <QGuiApplication>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace vt::player;

namespace {

constexpr int kTicks = 1000;
constexpr int kTickMs = 10;

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double pct(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(5);
    return done();
}

// libmpv behind a tap: until frozen, its streams reach the session; then the bench speaks for
// it, and libmpv's own position and pause reports are dropped.
class TickTap final : public MediaPlayer, private MediaPlayer::Listener {
  public:
    explicit TickTap(std::unique_ptr<MpvPlayer> mpv) : mpv_(std::move(mpv)) {
        mpv_->setListener(this);
    }
    ~TickTap() override { mpv_->setListener(nullptr); }
    MediaPlayer::Listener* session() const { return listener_; }
    void freeze() { frozen_ = true; }

    void setListener(MediaPlayer::Listener* l) override { listener_ = l; }
    void setProperty(const QString& n, const QString& v, Done d) override {
        mpv_->setProperty(n, v, std::move(d));
    }
    void property(const QString& n, Got d) override { mpv_->property(n, std::move(d)); }
    void open(const QString& url, const QMap<QString, QString>& h, std::optional<qint64> s,
              Done d) override {
        mpv_->open(url, h, s, std::move(d));
    }
    void play() override { mpv_->play(); }
    void pause() override { mpv_->pause(); }
    void toggle() override { mpv_->toggle(); }
    void seek(qint64 ms) override { mpv_->seek(ms); }
    void setVolume(double v) override { mpv_->setVolume(v); }
    void selectSubtitle(const SubtitleChoice& c) override { mpv_->selectSubtitle(c); }
    QList<Track> tracks() const override { return mpv_->tracks(); }
    QObject* surfaceSource() override { return mpv_->surfaceSource(); }

  private:
    void positionChanged(qint64 us) override {
        if (!frozen_ && listener_) listener_->positionChanged(us);
    }
    void durationChanged(qint64 us) override {
        if (listener_) listener_->durationChanged(us);
    }
    void bufferChanged(qint64 us) override {
        if (!frozen_ && listener_) listener_->bufferChanged(us);
    }
    void playingChanged(bool p) override {
        if (!frozen_ && listener_) listener_->playingChanged(p);
    }
    void bufferingChanged(bool b) override {
        if (!frozen_ && listener_) listener_->bufferingChanged(b);
    }
    void volumeChanged(double v) override {
        if (listener_) listener_->volumeChanged(v);
    }
    void tracksChanged(const QList<Track>& t) override {
        if (listener_) listener_->tracksChanged(t);
    }
    void currentTrackChanged() override {
        if (listener_) listener_->currentTrackChanged();
    }
    void completed() override {
        if (listener_) listener_->completed();
    }
    void failed(const QString& e) override {
        if (listener_) listener_->failed(e);
    }

    std::unique_ptr<MpvPlayer> mpv_;
    MediaPlayer::Listener* listener_ = nullptr;
    bool frozen_ = false;
};

// Every NOTIFY signal of an object, to send them all at once.
std::vector<QMetaMethod> notifySignals(const QObject* object) {
    std::vector<QMetaMethod> out;
    const QMetaObject* meta = object->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        if (meta->property(i).hasNotifySignal()) out.push_back(meta->property(i).notifySignal());
    return out;
}

struct Rig {
    vt::input::test::FakeCore core;
    vt::bridge::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    test::FakeHost host;
    PlayerRoute route;
    std::unique_ptr<PlaybackSession> session;
    TickTap* tap = nullptr;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;
    qint64 positionUs = 5'000'000;

    explicit Rig(const QString& file) {
        route.meta = MetaPreview(QJsonObject{{"id", "tt1"}, {"type", "movie"}, {"name", "Bench"}});
        route.videoId = "tt1";
        route.url = file;
        route.title = "Bench.720p";
        core.replies["skip.segments"] = QJsonValue(QJsonArray());
        core.replies["subtitles.list"] = QJsonValue(QJsonArray());
        core.replies["subtitles.choice"] = QJsonValue("");
        PlayerEnv env{host.env(core, clock),
                      [](const BestStreamRequest&, auto done) {
                          done(QJsonObject{{"ok", false}});
                          return StopStart();
                      },
                      [this]() -> std::unique_ptr<MediaPlayer> {
                          auto made = std::make_unique<TickTap>(std::move(*MpvPlayer::create()));
                          tap = made.get();
                          return made;
                      }};
        session = std::make_unique<PlaybackSession>(std::move(env), &route);
        session->start();
        engine.addImportPath(QStringLiteral(VT_DATA_DIR));
        window.resize(1280, 720);
        window.show();
    }
    ~Rig() {
        item.reset();
        session->close();
        QTest::qWait(200);
    }

    void show(const QByteArray& qml) {
        item.reset();
        QQmlComponent component(&engine);
        component.setData(qml, QUrl("bench.qml"));
        item.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"session", QVariant::fromValue(static_cast<QObject*>(session.get()))},
             {"route", QVariant::fromValue(static_cast<QObject*>(&route))}})));
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        item->setParentItem(window.contentItem());
        item->setSize({1280, 720});
        QTest::qWait(1500);
    }

    // kTicks ticks of 40 ms of video, one every kTickMs; each tick's share of the GUI thread's
    // CPU time in µs (from its start to the next one's).
    std::vector<double> ticks(bool notifyAll) {
        std::vector<std::pair<QObject*, std::vector<QMetaMethod>>> everything;
        if (notifyAll) {
            for (QObject* o : std::initializer_list<QObject*>{session.get(), &session->overlay(),
                                                              &session->tracks()})
                everything.emplace_back(o, notifySignals(o));
        }
        std::vector<double> out;
        out.reserve(kTicks);
        int sent = 0;
        qint64 last = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(kTickMs);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = threadCpuNs();
            if (sent > 0) out.push_back((now - last) / 1e3);
            last = now;
            if (sent == kTicks) {
                timer.stop();
                return;
            }
            ++sent;
            positionUs += 40'000;
            tap->session()->positionChanged(positionUs);
            for (auto& [object, methods] : everything)
                for (const QMetaMethod& m : methods)
                    m.invoke(object, Qt::DirectConnection);
        });
        timer.start();
        waitFor([&] { return !timer.isActive(); }, kTicks * kTickMs * 10);
        return out;
    }
};

const QByteArray kFloorHidden = "import QtQuick\nItem {\n"
                                "    property QtObject session\n    property QtObject route\n"
                                "    property real at: session.positionMs\n}\n";
const QByteArray kFloorShown =
    "import QtQuick\nItem {\n"
    "    property QtObject session\n    property QtObject route\n"
    "    function clock(ms) { const s = Math.floor(ms / 1000); return Math.floor(s / 60) + \":\""
    " + String(s % 60).padStart(2, \"0\") }\n"
    "    Text { x: 40; y: 640; color: \"white\"; font.pixelSize: 20\n"
    "           text: clock(session.positionMs) + \" / \" + clock(session.durationMs) }\n"
    "    Rectangle { x: 40; y: 680; height: 6; color: \"white\"\n"
    "                width: session.durationMs > 0 ? 1200 * session.positionMs / "
    "session.durationMs : 0 }\n}\n";
const QByteArray kScreen = "import Vantrel\nPlayerScreen {}\n";

} // namespace

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    qputenv("VANTREL_TEST_AO", "null");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString file = dir.filePath("clip.mkv");
    const QString make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                         "testsrc2=size=1280x720:rate=25:duration=60 -f lavfi -i "
                         "sine=frequency=440:duration=60 -c:v libx264 -preset ultrafast -g 25 "
                         "-c:a aac -shortest '" +
                         file + "'";
    if (std::system(make.toLocal8Bit().constData()) != 0) {
        std::fprintf(stderr, "ffmpeg couldn't make the clip\n");
        return 1;
    }
    Rig rig(file);
    rig.show(kScreen);
    if (!waitFor([&] { return rig.session->positionMs() >= 1000 && rig.session->playing(); })) {
        std::fprintf(stderr, "the clip didn't start\n");
        return 1;
    }
    // libmpv pauses; the session goes on as if it played, and the controls hide.
    rig.tap->freeze();
    rig.tap->pause();
    QTest::qWait(4500);
    if (rig.session->overlay().controlsVisible() || !rig.session->playing()) {
        std::fprintf(stderr, "the controls didn't hide\n");
        return 1;
    }
    std::printf("render loop: %s\n", qgetenv("QSG_RENDER_LOOP").isEmpty()
                                         ? "default"
                                         : qgetenv("QSG_RENDER_LOOP").constData());
    std::printf("%-6s %-14s %10s %10s %10s\n", "round", "scene", "median µs", "p90 µs", "ratio");
    bool met = true;
    for (int round = 1; round <= rounds; ++round) {
        rig.show(kFloorHidden);
        const double floorHidden = median(rig.ticks(false));
        std::printf("%-6d %-14s %10.1f %10s %10s\n", round, "floor hidden", floorHidden, "", "");
        rig.show(kFloorShown);
        const double floorShown = median(rig.ticks(false));
        std::printf("%-6d %-14s %10.1f %10s %10s\n", round, "floor shown", floorShown, "", "");
        enum Scene { hidden, shown, all };
        for (const Scene scene : {hidden, shown, all}) {
            const double floor = scene == shown ? floorShown : floorHidden;
            rig.show(kScreen);
            // An open dialog keeps the controls up; none is drawn.
            if (scene == shown) rig.session->overlay().setDialogOpen(true);
            const std::vector<double> t = rig.ticks(scene == all);
            if (scene == shown) rig.session->overlay().setDialogOpen(false);
            const double m = median(t);
            const char* name = scene == hidden  ? "screen"
                               : scene == shown ? "controls shown"
                                                : "all notified";
            std::printf("%-6d %-14s %10.1f %10.1f %10.2f\n", round, name, m, pct(t, 0.9),
                        m / floor);
            if (scene != all && m > 2 * floor) met = false;
        }
        std::fflush(stdout);
    }
    std::printf("target (screen median ≤ 2 × its floor in every round, controls hidden or shown): "
                "%s\n",
                met ? "met" : "missed");
    return met ? 0 : 2;
}
