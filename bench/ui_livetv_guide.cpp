// The live tab's guide grid under Xvfb at 1280x720 with the real core holding 1,000 channels
// with 7 catch-up days and a guide of 3-hour programmes over that week and the next day:
//   Down held through all 1,000 rows (one press per 33 ms auto-repeat), then "Earlier" pressed
//   84 times (the whole week, each window's programmes arrived before the next press);
//   the frame time of every press, the "livetv.guide" requests and the ids they carried, and
//   the resident memory after the first window and after the 84th;
//   floor, in the same run: a plain ListView of 1,000 rows of 62 px with eight static
//   rectangles each, scrolled the same way.
// Targets: p99 frame time ≤ 1.5 × the floor's p99; at most one request per 60 ms batch and no id
// asked twice within a guide; resident memory after the 84 windows ≤ 1.1 × after the first.
// Run: xvfb-run -a -s "-screen 0 1280x720x24" build-bench/bench/ui_livetv_guide

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "frame_bench.h"
#include "shell/nav.h"
#include "testing/program_window.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"
#include "vantrel_names.h"

#include "support/core_rig.h"
#include "support/fake_lists.h"
#include "testing/tree_path_qt.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace vt::bench;

constexpr int kChannels = 1000;
constexpr int kDaysBack = 7;
constexpr int kEarlier = 84;

std::string stamp(const QDateTime& t) {
    return t.toUTC().toString("yyyyMMddHHmmss").toStdString() + " +0000";
}

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QJsonValue callCore(const QString& name, const QJsonObject& args) {
    std::optional<tl::expected<QJsonValue, QString>> reply;
    vt::bridge::coreAdapter()->call(
        name, args, [&](tl::expected<QJsonValue, QString> r) { reply = std::move(r); });
    waitFor([&] { return reply.has_value(); }, 120000);
    if (reply && !*reply)
        std::fprintf(stderr, "ui_livetv_guide: %s: %s\n", qPrintable(name),
                     qPrintable(reply->error()));
    return reply && *reply ? **reply : QJsonValue();
}

// One key press through the window's own delivery, and the time to the next frame.
double press(QQuickWindow& window, const QElapsedTimer& clock, Qt::Key key) {
    FrameWatch watch(window, clock);
    const qint64 since = clock.nsecsElapsed();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &up);
    const qint64 handled = clock.nsecsElapsed();
    return watch.next(since, handled);
}

void pace(const QElapsedTimer& clock, qint64 untilNs) {
    while (clock.nsecsElapsed() < untilNs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

QString focused(QQuickWindow& window) {
    for (QQuickItem* i = window.activeFocusItem(); i; i = i->parentItem())
        if (!i->objectName().isEmpty()) return i->objectName();
    return {};
}

void report(const char* what, const std::vector<double>& v) {
    std::printf("ui_livetv_guide: %s: n=%zu median %.2f ms, p99 %.2f ms, max %.2f ms\n", what,
                v.size(), median(v), percentile(v, 0.99), percentile(v, 1.0));
}

// The floor: a plain list of the same rows, scrolled by the same presses.
std::vector<double> floorRun(QQmlApplicationEngine& engine, const QElapsedTimer& clock) {
    engine.loadData(
        "import QtQuick\nWindow { width: 1280; height: 720; visible: true; color: '#0B0E18'\n"
        " ListView { id: list; objectName: 'floor'; x: 306; y: 180; width: 950; height: 520;"
        " focus: true; clip: true; model: 1000; highlightMoveDuration: 0;"
        " delegate: Item { width: 950; height: 62; Repeater { model: 8;"
        " Rectangle { x: index * 118; width: 115; height: 56; radius: 6; color: '#20232F' } } } } "
        "}");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return {};
    window->requestActivate();
    waitFor([&] { return window->isActive(); }, 5000);
    settle(500);
    std::vector<double> frames;
    qint64 next = clock.nsecsElapsed();
    for (int i = 0; i < kChannels; ++i) {
        next += 33'000'000;
        frames.push_back(press(*window, clock, Qt::Key_Down));
        pace(clock, next);
    }
    window->close();
    return frames;
}

} // namespace

int main(int argc, char** argv) {
    renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();

    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    vt::test::FakeLists provider;
    const std::string base = provider.base();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
    std::string m3u = "#EXTM3U\n";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int i = 0; i < kChannels; ++i) {
        const std::string id = "ch" + std::to_string(i);
        m3u += "#EXTINF:-1 tvg-id=\"" + id + "\" tvg-chno=\"" + std::to_string(i + 1) +
               "\" group-title=\"Group " + std::to_string(i % 20) +
               "\" catchup=\"default\" catchup-days=\"7\",Channel " + std::to_string(i) + "\n" +
               base + "/stream/" + std::to_string(i) + ".ts\n";
        xml += "<channel id=\"" + id + "\"><display-name>Channel " + std::to_string(i) +
               "</display-name></channel>\n";
    }
    for (int i = 0; i < kChannels; ++i) {
        const std::string id = "ch" + std::to_string(i);
        for (int h = -24 * kDaysBack - 3; h < 27; h += 3)
            xml += "<programme start=\"" + stamp(hour.addSecs(h * 3600)) + "\" stop=\"" +
                   stamp(hour.addSecs((h + 3) * 3600)) + "\" channel=\"" + id + "\"><title>P" +
                   std::to_string(h) + "</title></programme>\n";
    }
    xml += "</tv>\n";
    provider.answer("/list.m3u", {{200, m3u, "audio/x-mpegurl"}});
    provider.answer("/guide.xml", {{200, xml, "application/xml"}});
    vt::test::keep_web_local(vt::test::UpdateFeed::closed);

    vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), dir);
    vt::testing::startProgramInput();
    const QJsonObject add{{"kind", "m3u"},
                          {"name", ""},
                          {"url", QString::fromStdString(base + "/list.m3u")},
                          {"epgUrl", QString::fromStdString(base + "/guide.xml")},
                          {"server", ""},
                          {"username", ""},
                          {"password", ""}};
    // The live TV area starts with the core, a moment after vt_init returns: asked again until
    // it answers otherwise.
    waitFor(
        [&] {
            std::optional<tl::expected<QJsonValue, QString>> reply;
            vt::bridge::coreAdapter()->call(
                vt::names::cmd::livetv_addSource, add,
                [&](tl::expected<QJsonValue, QString> r) { reply = std::move(r); });
            waitFor([&] { return reply.has_value(); }, 120000);
            if (reply && !*reply && !reply->error().contains("isn't ready"))
                std::fprintf(stderr, "ui_livetv_guide: livetv.addSource: %s\n",
                             qPrintable(reply->error()));
            return !reply || *reply || !reply->error().contains("isn't ready");
        },
        60000);
    const bool guided = waitFor(
        [] {
            const QJsonObject s = callCore(vt::names::cmd::livetv_state, {}).toObject();
            return !s.value("loading").toBool() && s.value("guide").toInt() >= kChannels;
        },
        150000);
    if (!guided) {
        std::printf("ui_livetv_guide: the core never had the guide of %d channels: %s\n", kChannels,
                    QJsonDocument(callCore(vt::names::cmd::livetv_state, {}).toObject())
                        .toJson()
                        .constData());
        return 1;
    }

    std::vector<double> floorFrames;
    {
        QQmlApplicationEngine floorEngine;
        floorFrames = floorRun(floorEngine, clock);
    }

    Nav::instance()->reset(AppTab::live);
    QQmlApplicationEngine engine;
    QQuickWindow* window = vt::testing::openProgramWindow(engine, "MainScreen");
    if (!window) return 1;
    QQuickItem* root = window->contentItem();
    if (!waitFor([&] { return findItem(root, "liveBlock0_0") != nullptr; }, 30000)) {
        std::printf("ui_livetv_guide: the guide never showed its programmes\n");
        return 1;
    }
    // Into the first row by keys: the groups, the header's search box, then Down.
    for (int i = 0; i < 12 && !focused(*window).startsWith("liveChannel"); ++i) {
        const QString at = focused(*window);
        press(*window, clock, at.startsWith("liveGroup") ? Qt::Key_Right : Qt::Key_Down);
    }
    if (!focused(*window).startsWith("liveChannel")) {
        std::printf("ui_livetv_guide: the keys never reached a row (%s)\n",
                    qPrintable(focused(*window)));
        return 1;
    }
    auto guideOf = [&] {
        QObject* screen = findItem(root, "liveTvScreen");
        QObject* model = screen ? screen->property("model").value<QObject*>() : nullptr;
        return model ? model->property("guide").value<QObject*>() : nullptr;
    };
    settle(300);

    std::vector<double> down;
    qint64 next = clock.nsecsElapsed();
    QElapsedTimer held;
    held.start();
    for (int i = 0; i < kChannels; ++i) {
        next += 33'000'000;
        down.push_back(press(*window, clock, Qt::Key_Down));
        pace(clock, next);
    }
    const double heldMs = double(held.elapsed());
    settle(300);
    QObject* guide = guideOf();
    const int downRequests = guide ? guide->property("requests").toInt() : -1;
    const int downIds = guide ? guide->property("sentIds").toInt() : -1;
    const QString lastRow = focused(*window);

    // Back to the first row's programmes and up to "Earlier" (Home is not a key the remote has:
    // the bench puts the focus there itself).
    QQuickItem* earlier = findItem(root, "liveEarlier");
    if (!earlier) return 1;
    earlier->forceActiveFocus();
    settle(300);
    const double firstMb = residentMb();
    // A mark in the log, so that QSG_RENDER_TIMING=1's frame lines after it are Earlier's.
    std::fprintf(stderr, "ui_livetv_guide: Earlier begins\n");
    std::vector<double> back;
    int maxRequests = 0, repeated = 0;
    for (int i = 0; i < kEarlier; ++i) {
        back.push_back(press(*window, clock, Qt::Key_Return));
        settle(250); // the 60 ms batch and its answer
        QObject* g = guideOf();
        if (!g) continue;
        const int requests = g->property("requests").toInt();
        maxRequests = std::max(maxRequests, requests);
        // One screenful of rows each window: all asked in one batch.
        repeated += g->property("sentIds").toInt() > 9 ? 1 : 0;
    }
    const double lastMb = residentMb();

    report("floor: plain list, Down x1000", floorFrames);
    report("guide: Down x1000", down);
    report("guide: Earlier x84", back);
    const double ratio = percentile(down, 0.99) / std::max(0.01, percentile(floorFrames, 0.99));
    const double backRatio = percentile(back, 0.99) / std::max(0.01, percentile(floorFrames, 0.99));
    std::printf("ui_livetv_guide: p99 ratio Down %.2f, Earlier %.2f (target <= 1.5)\n", ratio,
                backRatio);
    std::printf("ui_livetv_guide: Down held %.0f ms to %s: %d requests for %d ids "
                "(%.1f batches of 60 ms at most; no id twice: %s)\n",
                heldMs, qPrintable(lastRow), downRequests, downIds, heldMs / 60.0,
                downIds <= kChannels ? "yes" : "no");
    std::printf(
        "ui_livetv_guide: Earlier: at most %d request(s) per window, %d window(s) with more "
        "ids than a screenful\n",
        maxRequests, repeated);
    std::printf("ui_livetv_guide: resident %.1f MB after the first window, %.1f MB after %d "
                "(ratio %.3f, target <= 1.1)\n",
                firstMb, lastMb, kEarlier, lastMb / std::max(1.0, firstMb));
    return 0;
}
