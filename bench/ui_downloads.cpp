// The downloads page at 1280×720 with 500 downloads, two of them running: while Down is held
// for 5 s (a press every 33 ms, the keyboard's repeat rate, sent to the window that remote
// input watches, so each goes through the program's own input wiring and moves the focus one
// row) the fake core posts a new
// "downloads" state every 700 ms in which the two running items have moved on. Figures: the
// frame times of the page drawing without pause (each one from one frame's swap to the
// next's) and the "downloads.folder" requests per event. The floor, in the same run: the same
// 5 s scroll with no events. Run it under Xvfb: `xvfb-run -a build-bench/bench/ui_downloads`.
// Target: p99 ≤ 1.2 × the floor's p99 and ≤ 33 ms; at most one folder request per event.

#include "bridge/core_bridge.h"
#include "features/downloads/downloads_routes.h"
#include "frame_bench.h"
#include "shell/input_wiring.h"
#include "shell/nav.h"
#include "state/appstate.h"
#include "testing/quick_setup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kItems = 500;
constexpr int kRunMs = 5000;
constexpr int kEventMs = 700;
constexpr int kRepeatMs = 33;
constexpr double kGiB = 1024.0 * 1024 * 1024;

QJsonObject item(int i, int tick) {
    static const char* statuses[] = {"done", "done", "paused", "queued", "failed"};
    const bool running = i < 2;
    const QString status = running ? QStringLiteral("downloading") : statuses[i % 5];
    QJsonObject o{{"id", QString("d%1").arg(i)},
                  {"meta", QJsonObject{{"id", QString("bench%1").arg(1000 + i)},
                                       {"type", "movie"},
                                       {"name", QString("Bench Film %1").arg(i)}}},
                  {"videoId", QString("bench%1").arg(1000 + i)},
                  {"path", QString("/home/me/Videos/Bench Film %1.mkv").arg(i)},
                  {"status", status},
                  {"received", running ? 0.2 * kGiB + tick * 8e6 : 0.9 * kGiB},
                  {"total", 1.5 * kGiB},
                  {"speed", running ? 11e6 + tick * 1e5 : 0},
                  {"exists", true}};
    if (status == QLatin1String("failed")) o.insert("error", "The server refused the file (403).");
    return o;
}

QString state(int tick) {
    QJsonArray items;
    for (int i = 0; i < kItems; ++i)
        items.append(item(i, tick));
    const QJsonObject event{{"t", "e"}, {"n", "downloads"}, {"v", items}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

QJsonValue await(QFuture<QJsonValue> future) {
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.result();
}

int folderRequests(CoreBridge* core) {
    return await(core->call(QStringLiteral("fake.stats")))
        .toObject()["calls"]
        .toObject()["downloads.folder"]
        .toInt();
}

// The GUI thread's time on each "downloads" state: from the first listener (before the
// page's) to the last (after it); instruction-free but load-proof enough to compare runs.
struct Handling {
    qint64 arrivedNs = 0;
    std::vector<double> ms;
};
struct Run {
    std::vector<double> frames; // ms
    int events = 0;
    int folders = 0;
    int presses = 0;
    int moves = 0; // presses after which the focus was on another item
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void key(QQuickWindow& window, bool repeat, QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(&window, &event);
}

// Holds Down for kRunMs from the Back button, drawing without pause; with events, posts the
// next state every kEventMs.
Run scroll(QQuickWindow& window, QQuickItem* back, CoreBridge* core, bool events, int& tick) {
    back->forceActiveFocus();
    QCoreApplication::processEvents();
    Run run;
    const int foldersBefore = folderRequests(core);
    QElapsedTimer clock;
    qint64 lastSwap = -1;
    auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastSwap >= 0) run.frames.push_back(double(now - lastSwap) / 1e6);
        lastSwap = now;
        window.update();
    });
    clock.start();
    window.update();
    qint64 nextPress = 0, nextEvent = kEventMs;
    const QQuickItem* at = window.activeFocusItem();
    while (clock.elapsed() < kRunMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (window.activeFocusItem() != at) {
            at = window.activeFocusItem();
            ++run.moves;
        }
        if (clock.elapsed() >= nextPress) {
            key(window, run.presses++ > 0, QEvent::KeyPress);
            nextPress += kRepeatMs;
        }
        if (events && clock.elapsed() >= nextEvent) {
            const QJsonObject post{{"texts", QJsonArray{state(++tick)}}};
            core->send(QStringLiteral("fake.post"), post);
            ++run.events;
            nextEvent += kEventMs;
        }
    }
    key(window, false, QEvent::KeyRelease);
    QObject::disconnect(swapped);
    // Let the last answers come in before counting.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    run.folders = folderRequests(core) - foldersBefore;
    return run;
}

void report(const char* name, const Run& run) {
    std::printf("ui_downloads: %s: %zu frames, p50 %.2f ms, p99 %.2f ms, max %.2f ms; %d presses, "
                "%d focus moves, %d events, %d folder requests\n",
                name, run.frames.size(), percentile(run.frames, 0.5), percentile(run.frames, 0.99),
                percentile(run.frames, 1.0), run.presses, run.moves, run.events, run.folders);
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    vt::testing::useFakeCoreScript(
        QDir(dir.path()),
        {{"replies",
          QJsonObject{{"downloads.folder", QJsonObject{{"ok", true}, {"v", "/home/me/Videos"}}}}}});

    CoreBridge* core = CoreBridge::instance();
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), QDir(dir.path()));
    vt::input::InputWiring::instance()->startInput();
    int tick = 0;
    int arrived = 0;
    QElapsedTimer since;
    since.start();
    Handling handled;
    core->on("downloads", [&](const QJsonValue&) {
        ++arrived;
        handled.arrivedNs = since.nsecsElapsed();
    });
    const QJsonObject first{{"texts", QJsonArray{state(tick)}}};
    await(core->call(QStringLiteral("fake.post"), first));
    while (arrived == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    vt::input::InputWiring::instance()->watch(&window);
    Nav::instance()->push(new DownloadsRoute);
    QQmlComponent component(&engine);
    component.setData("import Vantrel\nDownloadsScreen { width: 1280; height: 720 }\n", QUrl());
    auto* screen = qobject_cast<QQuickItem*>(component.create());
    if (!screen) {
        std::fprintf(stderr, "ui_downloads: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    screen->setParentItem(window.contentItem());
    window.requestActivate();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Registered after the page's own listener: the moment the state is handled.
    core->on("downloads", [&](const QJsonValue&) {
        handled.ms.push_back(double(since.nsecsElapsed() - handled.arrivedNs) / 1e6);
    });
    auto* back = screen->findChild<QQuickItem*>(QStringLiteral("backButton"));
    if (!back) {
        std::fprintf(stderr, "ui_downloads: no Back button\n");
        return 1;
    }

    const Run floor = scroll(window, back, core, false, tick);
    const Run loaded = scroll(window, back, core, true, tick);
    report("floor, no events", floor);
    report("with events", loaded);
    std::printf("ui_downloads: each state handled by the page in (ms):");
    for (double ms : handled.ms)
        std::printf(" %.2f", ms);
    std::printf("\n");
    const double p99 = percentile(loaded.frames, 0.99), floorP99 = percentile(floor.frames, 0.99);
    const bool met = p99 <= 1.2 * floorP99 && p99 <= 33 && loaded.folders <= loaded.events;
    std::printf("ui_downloads: p99 %.2f ms against the floor's %.2f ms (ratio %.2f, target <= 1.2 "
                "and <= 33 ms); %d folder requests for %d events: %s\n",
                p99, floorP99, floorP99 > 0 ? p99 / floorP99 : 0, loaded.folders, loaded.events,
                met ? "met" : "missed");
    delete screen;
    return 0;
}
