// The home tab from a cold start, under Xvfb at 1280x720 with the real core and a local add-on
// of 14 catalogues × 40 titles:
//   cold start: process start to the first focusable poster, against the floor of a minimal
//   Qt Quick program's first frame plus the core's own time from vt_init to a filled "home";
//   frame times while Right is held along a row for 5 s, against a plain horizontal ListView
//   of the same 40 posters scrolled the same way.
// Targets: cold start ≤ 1.3 × the first floor and ≤ 1.5 s; p99 frame time ≤ 1.5 × the second
// floor's.
//   idle CPU over 10 s of (a) the 14 × 40 home, (b) a home whose add-on's catalogues all fail,
//   (c) the search tab left with a typed query while the home shows, each measured in a process
//   of its own, beside a window with one static text (which spends next to nothing, so a ratio
//   to it says little). Target: each ≤ 1 % of a core, 100 ms of CPU over the 10 s.
// Run: xvfb-run -s "-screen 0 1280x720x24" build/bench/ui_home
//
// The parent serves the add-on and starts each measurement as a child process of this program
// (--minimal, --core, --app, --list, --idle-*), reading its one result line.

// quick_focus.h, through input_wiring.h, needs the whole window type.
#include <httplib.h>

#include <QQuickWindow>

#include "bridge/core_bridge.h"
#include "shell/input_wiring.h"
#include "shell/nav.h"
#include "state/appstate.h"
#include "testing/static_page.h"
#include "vantrel_start_trace.h"

#include "http/endpoints.h"
#include "support/fake_web.h"
#include "testing/tree_path_qt.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCatalogs = 14;
constexpr int kTitles = 40;
constexpr int kHoldMs = 5000;
constexpr int kRepeatMs = 33; // a held key's auto-repeat

// ---- the add-on -----------------------------------------------------------------------------

std::string posterPng() {
    QImage img(200, 300, QImage::Format_RGB32);
    img.fill(QColor("#3B4A7A"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The answers go uncompressed: cpp-httplib would otherwise spend a core on Brotli for each of
// the 14 catalogues, all at once, while the program under test starts beside it.
void serveAddon(vt::test::FakeServer& server) {
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    auto& r = server.routes();
    r.Get("/manifest.json", [](const httplib::Request&, httplib::Response& res) {
        QJsonArray catalogs;
        for (int c = 0; c < kCatalogs; ++c)
            catalogs.append(QJsonObject{{"type", "movie"},
                                        {"id", QString("c%1").arg(c)},
                                        {"name", QString("Catalogue %1").arg(c + 1)}});
        const QJsonObject manifest{{"id", "org.vantrel.bench"},
                                   {"version", "1.0.0"},
                                   {"name", "Bench"},
                                   {"types", QJsonArray{"movie"}},
                                   {"resources", QJsonArray{"catalog"}},
                                   {"catalogs", catalogs}};
        res.set_content(QJsonDocument(manifest).toJson().toStdString(),
                        std::string(vt::test::kUncompressedJson));
    });
    r.Get(R"(/catalog/movie/c(\d+)\.json)", [base](const httplib::Request& req,
                                                   httplib::Response& res) {
        const QString c = QString::fromStdString(req.matches[1]);
        QJsonArray metas;
        for (int i = 0; i < kTitles; ++i)
            metas.append(QJsonObject{{"id", QString("tt%1%2").arg(c).arg(i, 5, 10, QChar('0'))},
                                     {"type", "movie"},
                                     {"name", QString("Title %1").arg(i + 1)},
                                     {"poster", QString::fromStdString(base) + "/poster.png"}});
        res.set_content(QJsonDocument(QJsonObject{{"metas", metas}}).toJson().toStdString(),
                        std::string(vt::test::kUncompressedJson));
    });
    static const std::string png = posterPng();
    r.Get("/poster.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(png, "image/png");
    });
}

// An add-on whose manifest answers and whose every catalogue fails.
void serveFailingAddon(vt::test::FakeServer& server) {
    auto& r = server.routes();
    r.Get("/manifest.json", [](const httplib::Request&, httplib::Response& res) {
        QJsonArray catalogs;
        for (int c = 0; c < 4; ++c)
            catalogs.append(QJsonObject{{"type", "movie"},
                                        {"id", QString("f%1").arg(c)},
                                        {"name", QString("Failing %1").arg(c + 1)}});
        const QJsonObject manifest{{"id", "org.vantrel.failing"},
                                   {"version", "1.0.0"},
                                   {"name", "Failing"},
                                   {"types", QJsonArray{"movie"}},
                                   {"resources", QJsonArray{"catalog"}},
                                   {"catalogs", catalogs}};
        res.set_content(QJsonDocument(manifest).toJson().toStdString(),
                        std::string(vt::test::kUncompressedJson));
    });
    r.Get(R"(/catalog/.*)",
          [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
}

void keepWebLocal() {
    for (const auto& entry : vt::endpoints::table())
        ::setenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(), "http://127.0.0.1:1", 1);
}

// ---- the children ---------------------------------------------------------------------------

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Frame intervals of a window while `hold` runs, reported as "frames p50 p99" in ms.
class FrameLog : public QObject {
  public:
    explicit FrameLog(QQuickWindow* window) {
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (!running_) return;
            const qint64 now = timer_.nsecsElapsed();
            if (last_ >= 0) intervals_.push_back(double(now - last_) / 1e6);
            last_ = now;
        });
    }
    void start() {
        timer_.start();
        running_ = true;
    }
    QString result() {
        running_ = false;
        std::sort(intervals_.begin(), intervals_.end());
        auto at = [&](double q) {
            return intervals_.empty() ? 0.0 : intervals_[size_t(q * double(intervals_.size() - 1))];
        };
        return QString("%1 %2 %3")
            .arg(intervals_.size())
            .arg(at(0.5), 0, 'f', 2)
            .arg(at(0.99), 0, 'f', 2);
    }

  private:
    QElapsedTimer timer_;
    qint64 last_ = -1;
    bool running_ = false;
    std::vector<double> intervals_;
};

// Holds Right on a window for 5 s: a press, auto-repeats every 33 ms, then the release.
void holdRight(QQuickWindow* window, std::function<void()> done) {
    auto* log = new FrameLog(window);
    log->start();
    auto* repeat = new QTimer(window);
    auto* started = new QElapsedTimer;
    started->start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QGuiApplication::sendEvent(window, &press);
    QObject::connect(repeat, &QTimer::timeout, window, [=] {
        if (started->elapsed() < kHoldMs) {
            QKeyEvent again(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
            QGuiApplication::sendEvent(window, &again);
            return;
        }
        repeat->stop();
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &release);
        say(log->result());
        done();
    });
    repeat->start(kRepeatMs);
}

int minimal(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 720; visible: true; "
                    "Rectangle { anchors.fill: parent; color: \"#07080F\" } }");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&] {
            say("ok");
            app.exit(0);
        },
        Qt::SingleShotConnection);
    return app.exec();
}

bool homeFilled(const QJsonValue& home) {
    const QJsonArray rows = home.toArray();
    if (rows.size() < kCatalogs) return false;
    for (const QJsonValue& r : rows)
        if (r.toObject().value("loading").toBool() ||
            r.toObject().value("items").toArray().isEmpty())
            return false;
    return true;
}

void startCore(const QString& dataDir) {
    auto loaded = CoreBridge::instance()->load(vt::testing::treePath(VT_STAGE_DIR));
    if (!loaded) qFatal("core: %s", qPrintable(loaded.error()));
    CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName), dataDir + "/data",
                                  dataDir + "/cache");
}

// The core's own time from vt_init to a filled "home" (the add-on installed beforehand).
int core(int argc, char** argv, const QString& dataDir) {
    QGuiApplication app(argc, argv);
    QElapsedTimer t;
    CoreBridge::instance()->on("home", [&](const QJsonValue& home) {
        if (homeFilled(home)) {
            say(QString::number(t.elapsed()));
            app.exit(0);
        }
    });
    t.start();
    startCore(dataDir);
    return app.exec();
}

QQuickItem* firstPoster(QQuickItem* item) {
    if (!item || !item->isVisible()) return nullptr;
    if (QString(item->metaObject()->className()).startsWith("PosterCard") &&
        item->property("surface").value<QQuickItem*>())
        return item->property("surface").value<QQuickItem*>();
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = firstPoster(child)) return found;
    return nullptr;
}

// The core, remote input and the main screen in a 1280x720 window, as the program starts them.
QQuickWindow* startMainScreen(QQmlApplicationEngine& engine, const QString& dataDir) {
    static vt::start_trace::Phase started("bench: core starting"), input("bench: input started"),
        made("bench: main screen made"), drawn("bench: first frame");
    // As the program does: the font database filled on a thread of the pool while the rest is
    // made, not inside the first text layout.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
    vt::start_trace::Phase("bench: application made").reached();
    AppState::instance()->listen();
    started.reached();
    // As the program does: vt_init runs beside the input's start and the main screen's making;
    // the first call waits for it.
    if (auto loaded = CoreBridge::instance()->initInBackground(
            dataDir + "/cache", dataDir + "/data", vt::testing::treePath(VT_STAGE_DIR));
        !loaded)
        qFatal("core: %s", qPrintable(loaded.error()));
    auto* wiring = vt::input::InputWiring::instance();
    wiring->startInput();
    input.reached();
    engine.addImportPath(vt::testing::treePath(VT_STAGE_DIR "/data"));
    engine.loadData(
        "import QtQuick\nimport Vantrel\nWindow { width: 1280; height: 720; visible: true;"
        " color: VT.bg; UiScale { anchors.fill: parent; MainScreen { anchors.fill: parent } } }");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    made.reached();
    if (window) wiring->watch(window);
    CoreBridge::instance()->waitStarted();
    if (window && vt::start_trace::enabled())
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [] { drawn.reached(); },
            Qt::DirectConnection);
    return window;
}

int appMode(int argc, char** argv, const QString& dataDir) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    auto* window = startMainScreen(engine, dataDir);
    if (!window) return 1;
    bool found = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (found) return;
        QQuickItem* poster = firstPoster(window->contentItem());
        if (!poster) return;
        found = true;
        say("ok");
        vt::start_trace::Phase("bench: first focusable poster").reached();
        poster->forceActiveFocus();
        QTimer::singleShot(1500, &app, [&] { holdRight(window, [&] { app.exit(0); }); });
    });
    return app.exec();
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Says this process's CPU time over 10 s from now, then ends the program.
void sayIdleCpu(QGuiApplication& app) {
    const double before = cpuMs();
    QTimer::singleShot(10000, &app, [&app, before] {
        say(QString::number(cpuMs() - before, 'f', 1));
        app.exit(0);
    });
}

// The floor: a window with one static text.
int idleFloor(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    vt::testing::loadStaticPage(engine, 1280, 720);
    QTimer::singleShot(3000, &app, [&] { sayIdleCpu(app); });
    return app.exec();
}

void typeKeys(QQuickWindow* window, const QString& text) {
    for (const QChar c : text) {
        const int key = Qt::Key_A + (c.toLower().unicode() - 'a');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QGuiApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QGuiApplication::sendEvent(window, &release);
    }
}

// The main screen at idle: "home" with the home as it came, "search" after a query was typed
// on the search tab and the home tab brought back. The measure starts 12 s after the window
// shows, past the home's wait for rows.
int idleApp(int argc, char** argv, const QString& dataDir, bool search) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    auto* window = startMainScreen(engine, dataDir);
    if (!window) return 1;
    window->requestActivate();
    if (search) {
        QTimer::singleShot(3000, &app, [] { Nav::instance()->setTab(AppTab::search); });
        QTimer::singleShot(5000, &app, [window] { typeKeys(window, "dune"); });
        QTimer::singleShot(7000, &app, [] { Nav::instance()->setTab(AppTab::home); });
    }
    QTimer::singleShot(12000, &app, [&] { sayIdleCpu(app); });
    return app.exec();
}

// Installs the add-on at $VT_BENCH_ADDON into the profile folder and waits for the stores.
int seedMode(int argc, char** argv, const QString& dataDir) {
    QGuiApplication app(argc, argv);
    startCore(dataDir);
    bool done = false;
    CoreBridge::instance()
        ->call("addons.install", {{"url", QString::fromLocal8Bit(qgetenv("VT_BENCH_ADDON"))}})
        .then([&](const QJsonValue&) { done = true; })
        .onFailed([&](const CoreError& e) {
            std::fprintf(stderr, "install: %s\n", qPrintable(e.message()));
            done = true;
        });
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1500); // the stores are flushed
    say("ok");
    return 0;
}

int listMode(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString poster = dir.filePath("poster.png");
    QImage img(200, 300, QImage::Format_RGB32);
    img.fill(QColor("#3B4A7A"));
    img.save(poster);
    QQmlApplicationEngine engine;
    engine.loadData(
        QString(
            "import QtQuick\nWindow { width: 1280; height: 720; visible: true; color: \"#07080F\"\n"
            " ListView { id: list; objectName: \"list\"; y: 300; width: parent.width; height: 240; "
            "focus: true\n"
            "  orientation: ListView.Horizontal; spacing: 18; leftMargin: 56; model: %1\n"
            "  highlightMoveDuration: 160; preferredHighlightBegin: 56; preferredHighlightEnd: "
            "1100\n"
            "  highlightRangeMode: ListView.ApplyRange\n"
            "  delegate: Column { spacing: 10; Image { width: 124; height: 186; asynchronous: true;"
            " source: \"file://%2\"; sourceSize.width: 136 }\n"
            "   Text { text: \"Title \" + (index + 1); color: \"white\" } } } }")
            .arg(kTitles)
            .arg(poster)
            .toUtf8());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    // Without a window manager nothing activates the window: give the list the keys, as the
    // app's run gives them to its first poster.
    window->requestActivate();
    if (auto* list = window->findChild<QQuickItem*>("list")) list->forceActiveFocus();
    QTimer::singleShot(1500, &app, [&] { holdRight(window, [&] { app.exit(0); }); });
    return app.exec();
}

// ---- the parent -----------------------------------------------------------------------------

struct Child {
    double startMs = 0; // spawn to the first line
    std::vector<std::string> lines;
};

Child run(const char* self, const char* mode, const std::string& dataDir) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string path = self;
    std::string m = mode;
    std::string d = dataDir;
    char* argv[] = {path.data(), m.data(), d.data(), nullptr};
    pid_t pid = -1;
    // With the start-up trace on, each child's phases follow its spawn on the same clock.
    if (const char* trace = std::getenv("VANTREL_TRACE_START");
        trace && std::string(trace) == "1") {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        std::fprintf(stderr, "start-trace: %.1f spawn %s\n",
                     double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6, mode);
    }
    const auto begin = Clock::now();
    posix_spawn(&pid, self, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    Child child;
    FILE* in = fdopen(out[0], "r");
    char buffer[256];
    while (in && std::fgets(buffer, sizeof buffer, in)) {
        if (child.lines.empty())
            child.startMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        child.lines.push_back(line);
    }
    if (in) std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    return child;
}

double p99Of(const Child& c) {
    if (c.lines.empty()) return 0;
    double frames = 0, p50 = 0, p99 = 0;
    std::sscanf(c.lines.back().c_str(), "%lf %lf %lf", &frames, &p50, &p99);
    return p99;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2) {
        const std::string mode = argv[1];
        const QString dataDir = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
        if (mode == "--minimal") return minimal(argc, argv);
        if (mode == "--core") return core(argc, argv, dataDir);
        if (mode == "--app") return appMode(argc, argv, dataDir);
        if (mode == "--list") return listMode(argc, argv);
        if (mode == "--seed") return seedMode(argc, argv, dataDir);
        if (mode == "--idle-floor") return idleFloor(argc, argv);
        if (mode == "--idle-home") return idleApp(argc, argv, dataDir, false);
        if (mode == "--idle-search") return idleApp(argc, argv, dataDir, true);
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "ui_home runs under X: xvfb-run -s \"-screen 0 1280x720x24\" %s\n",
                     argv[0]);
        return 2;
    }
    vt::test::FakeServer addon;
    addon.start();
    serveAddon(addon);
    keepWebLocal();
    ::setenv("QT_QUICK_BACKEND", "software", 0);

    vt::test::FakeServer failing;
    failing.start();
    serveFailingAddon(failing);

    // Two profile folders, one with the add-on installed (copied for each run), one with only
    // the failing add-on (the default one points at a closed port); the core runs once a
    // process, so each is seeded by a child.
    const std::string seed = vt::test::temp_folder("ui-home-seed");
    const std::string failedSeed = vt::test::temp_folder("ui-home-failed-seed");
    ::setenv("VT_BENCH_ADDON", (addon.base() + "/manifest.json").c_str(), 1);
    run(argv[0], "--seed", seed);
    ::setenv("VT_BENCH_ADDON", (failing.base() + "/manifest.json").c_str(), 1);
    run(argv[0], "--seed", failedSeed);
    auto fresh = [&](const char* name, const std::string& from) {
        const std::string dir = vt::test::temp_folder(name);
        std::system(("cp -a " + from + "/. " + dir + "/").c_str());
        return dir;
    };

    const Child minimalRun = run(argv[0], "--minimal", "");
    const Child coreRun = run(argv[0], "--core", fresh("ui-home-core", seed));
    const Child appRun = run(argv[0], "--app", fresh("ui-home-app", seed));
    const Child listRun = run(argv[0], "--list", "");
    auto idleMs = [](const Child& c) { return c.lines.empty() ? -1.0 : std::stod(c.lines.back()); };
    const double floorIdle = idleMs(run(argv[0], "--idle-floor", ""));
    const double homeIdle = idleMs(run(argv[0], "--idle-home", fresh("ui-home-idle", seed)));
    const double failedIdle =
        idleMs(run(argv[0], "--idle-home", fresh("ui-home-idle-failed", failedSeed)));
    const double searchIdle =
        idleMs(run(argv[0], "--idle-search", fresh("ui-home-idle-search", seed)));

    const double coreMs = coreRun.lines.empty() ? 0 : std::stod(coreRun.lines[0]);
    const double floorStart = minimalRun.startMs + coreMs;
    const double appP99 = p99Of(appRun), listP99 = p99Of(listRun);
    std::printf("minimal Qt Quick first frame   %8.1f ms\n", minimalRun.startMs);
    std::printf("core vt_init to filled home    %8.1f ms\n", coreMs);
    std::printf(
        "cold start to first poster     %8.1f ms  (floor %.1f ms, x%.2f; targets x1.3, 1500 ms)\n",
        appRun.startMs, floorStart, floorStart > 0 ? appRun.startMs / floorStart : 0.0);
    std::printf("Right held 5 s on home         %s (frames p50 p99 ms)\n",
                appRun.lines.empty() ? "-" : appRun.lines.back().c_str());
    std::printf("Right held 5 s on a ListView   %s (frames p50 p99 ms)\n",
                listRun.lines.empty() ? "-" : listRun.lines.back().c_str());
    std::printf("p99 ratio                      x%.2f (target x1.5)\n",
                listP99 > 0 ? appP99 / listP99 : 0.0);
    constexpr double kIdleBudgetMs = 0.01 * 10000; // 1 % of a core over the 10 s
    auto idleLine = [&](const char* what, double ms) {
        std::printf("idle CPU over 10 s, %-22s %8.1f ms  (%.2f %% of a core; target <= 1 %%)\n",
                    what, ms, ms / 100.0);
    };
    std::printf("idle CPU over 10 s, one static text   %8.1f ms\n", floorIdle);
    idleLine("14 x 40 home", homeIdle);
    idleLine("failed add-on home", failedIdle);
    idleLine("typed search, home", searchIdle);
    const bool idleMet = homeIdle >= 0 && failedIdle >= 0 && searchIdle >= 0 &&
                         std::max({homeIdle, failedIdle, searchIdle}) <= kIdleBudgetMs;
    const bool met = appRun.startMs <= 1.3 * floorStart && appRun.startMs <= 1500 &&
                     appP99 <= 1.5 * listP99 && idleMet;
    std::printf("%s\n", met ? "targets met" : "a target was missed");
    return met ? 0 : 1;
}
