// The pause menu's opening at 1920×1080: 30 times, from the fake core's "retroPause" (its
// screenshot a 1920×1080 PNG on disk) reaching the interface to the menu's "retro.pauseShown"
// leaving it, through the program's listener, a pushed route and the screen made for it, as
// the application root makes it. The start is seen by a listener that runs before the
// program's own, the end when the fake core's answer to "retro.pauseShown" posts an event back
// (a hop of the fake's worker thread, well under a millisecond). The floor, in the same run:
// decoding the same PNG with QImage plus the first frame of a plain rectangle page. Run it under
// Xvfb: `xvfb-run -a build-bench/bench/retro_pause_open`. Target: median ≤ 1.5 × the floor's, p95
// ≤ 2.5 ×.

#include "bridge/core_bridge.h"
#include "features/games/retro_route_kinds.h"
#include "frame_bench.h"
#include "shell/nav.h"
#include "testing/quick_setup.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kOpenings = 30;

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// A picture a console might show: bands of colour with detail, so it compresses as a game's
// frame does rather than as a flat fill.
void writePicture(const QString& path) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < 1080; y += 4)
        for (int x = 0; x < 1920; x += 4)
            p.fillRect(x, y, 4, 4, QColor((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256));
    p.end();
    image.save(path, "PNG");
}

QString eventText(const char* name, const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"t", "e"}, {"n", name}, {"v", value}})
                                 .toJson(QJsonDocument::Compact));
}

QJsonValue await(QFuture<QJsonValue> future) {
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return future.result();
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString shot = QDir(dir.path()).filePath("paused.png");
    writePicture(shot);
    const QJsonObject library{{"installed", true},
                              {"folders", QJsonArray{"/roms"}},
                              {"games", QJsonArray{QJsonObject{{"id", "mario"},
                                                               {"title", "Super Mario World"},
                                                               {"system", "snes"},
                                                               {"systemName", "Super Nintendo"}}}}};
    vt::testing::useFakeCoreScript(
        QDir(dir.path()),
        {{"replies",
          QJsonObject{{"retro.pauseShown", QJsonObject{{"ok", true}, {"v", QJsonValue()}}},
                      {"retro.slots", QJsonObject{{"ok", true}, {"v", QJsonArray{}}}},
                      {"retro.state", QJsonObject{{"ok", true}, {"v", library}}}}},
         {"after", QJsonObject{{"retro.pauseShown", QJsonArray{eventText("benchShown", {})}}}}});
    CoreBridge* core = CoreBridge::instance();
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), QDir(dir.path()));

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.resize(1920, 1080);
    window.show();
    settle(300);

    // The moment the event reaches the interface: this listener is registered before the retro
    // store's, so it runs first and the opening's work (the route pushed, the screen made with
    // its screenshot decoded) all falls after it.
    QElapsedTimer clock;
    clock.start();
    qint64 arrived = -1, shown = -1;
    core->on("retroPause", [&](const QJsonValue&) { arrived = clock.nsecsElapsed(); });

    // The retro store (and with it the pause listener), as the retro screen makes it.
    QQmlComponent warm(&engine);
    warm.setData("import Vantrel\nRetroPauseModel {}\n", QUrl());
    std::unique_ptr<QObject> store(warm.create());
    QQmlComponent pauseScreen(&engine);
    pauseScreen.setData("import Vantrel\nRetroPauseScreen { width: 1920; height: 1080 }\n", QUrl());
    QQmlComponent plainPage(&engine);
    plainPage.setData(
        "import QtQuick\nRectangle { width: 1920; height: 1080; color: \"#07080F\" }\n", QUrl());
    if (!store || pauseScreen.isError() || plainPage.isError()) {
        std::fprintf(stderr, "retro_pause_open: %s%s\n", qPrintable(pauseScreen.errorString()),
                     qPrintable(plainPage.errorString()));
        return 1;
    }

    // The application root's part: the screen of a pause route pushed on top, made at once.
    Nav* nav = Nav::instance();
    QQuickItem* screen = nullptr;
    QObject::connect(nav, &Nav::changed, [&] {
        AppRoute* top = nav->top();
        if (screen || !top || top->kind() != RouteKind::retroPause) return;
        screen = qobject_cast<QQuickItem*>(pauseScreen.createWithInitialProperties(
            {{"route", QVariant::fromValue(static_cast<QObject*>(top))}}));
        if (screen) screen->setParentItem(window.contentItem());
    });
    int pictured = 0; // openings whose screenshot was decoded when the core heard
    core->on("benchShown", [&](const QJsonValue&) {
        shown = clock.nsecsElapsed();
        auto* picture = screen ? screen->findChild<QQuickItem*>("pauseScreenshot") : nullptr;
        pictured += picture && picture->property("status").toInt() == 1; // Image.Ready
    });
    const QJsonValue event(QJsonObject{{"id", "mario"},
                                       {"system", "snes"},
                                       {"screenshot", shot},
                                       {"discs", QJsonArray{"Disc 1", "Disc 2"}},
                                       {"disc", 0},
                                       {"stats", false}});
    // The library first, so the menu names the game.
    await(core->call("fake.post", QJsonObject{{"texts", QJsonArray{eventText("retro", library)}}}));
    settle(200);

    std::vector<double> opens, floors;
    for (int i = 0; i < kOpenings + 1; ++i) { // the first opening compiles: not counted
        arrived = shown = -1;
        core->send("fake.post", QJsonObject{{"texts", QJsonArray{eventText("retroPause", event)}}});
        while (shown < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (i > 0) opens.push_back(double(shown - arrived) / 1e6);
        while (nav->pop()) {
        }
        delete screen;
        screen = nullptr;
        settle(60);

        // The floor: the same PNG decoded, then a plain page's first frame.
        const qint64 start = clock.nsecsElapsed();
        QImage decoded(shot);
        bool swapped = false;
        auto done = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem*>(plainPage.create()));
        page->setParentItem(window.contentItem());
        window.requestUpdate();
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (i > 0 && !decoded.isNull())
            floors.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        QObject::disconnect(done);
        page.reset();
        settle(60);
    }
    const double median = percentile(opens, 0.5), p95 = percentile(opens, 0.95);
    const double floorMedian = percentile(floors, 0.5), floorP95 = percentile(floors, 0.95);
    std::printf("retro_pause_open: %d openings: median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                kOpenings, median, p95, percentile(opens, 1.0));
    std::printf("retro_pause_open: the screenshot decoded at the hand-over in %d of %d\n", pictured,
                kOpenings + 1);
    std::printf("retro_pause_open: floor (PNG decoded + a plain page's first frame): median %.2f "
                "ms, p95 %.2f ms\n",
                floorMedian, floorP95);
    const bool met = median <= 1.5 * floorMedian && p95 <= 2.5 * floorMedian;
    std::printf("retro_pause_open: median ratio %.2f (target <= 1.5), p95 ratio %.2f (target <= "
                "2.5): %s\n",
                median / floorMedian, p95 / floorMedian, met ? "met" : "missed");
    return met ? 0 : 1;
}
