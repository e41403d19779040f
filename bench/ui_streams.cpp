// The stream list under load: 11 "streams" views growing to 10 add-on groups of 200 rows,
// posted by the fake core to an open StreamsScreen in a real window (run it under Xvfb:
// `xvfb-run -a build-bench/bench/ui_streams`). Each figure is the time from the view reaching
// the interface to the next frame drawn. The floor, in the same run: one frame of a plain
// ListView given the same 2,000 rows from a static model. Target: median ≤ 1.5 × the floor.
// The title's backdrop comes from an artwork site on 127.0.0.1: nothing leaves the machine.

#include "bridge/core_bridge.h"
#include "features/streams/streams_route.h"
#include "frame_bench.h"
#include "program_run.h"
#include "shell/nav.h"
#include "state/appstate.h"
#include "support/fake_web.h"
#include "testing/quick_setup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using vt::bench::FrameWatch;
using vt::bench::median;
using vt::bench::nextFrame;
using vt::bench::Phases;
using vt::bench::settle;

constexpr int kGroups = 10;
constexpr int kRows = 200;
constexpr int kViews = 11;

QJsonObject row(int group, int index) {
    return {{"key", QString("%1#%2").arg(group).arg(index)},
            {"name", QString("Addon %1 stream %2\n1080p WEB-DL").arg(group).arg(index)},
            {"title", "Film.2024.1080p.WEB-DL.DDP5.1.x264"},
            {"description", "1080p  ·  2.1 GB  ·  English"},
            {"addonName", QString("Addon %1").arg(group)},
            {"playable", index % 7 != 3},
            {"torrent", index % 7 == 3},
            {"debrid", index % 5 == 0
                           ? QJsonValue(QJsonObject{{"cached", true}, {"providerShort", "RD"}})
                           : QJsonValue()}};
}

// View n of 0..10: every group has n × 20 rows; the add-ons answer one by one.
QJsonObject view(int n) {
    QJsonArray groups;
    const int rows = n * kRows / (kViews - 1);
    for (int g = 0; g < kGroups; ++g) {
        QJsonArray streams;
        for (int i = 0; i < rows; ++i)
            streams.append(row(g, i));
        groups.append(QJsonObject{{"addonName", QString("Addon %1").arg(g)},
                                  {"loading", rows == 0},
                                  {"total", rows},
                                  {"streams", streams}});
    }
    QJsonObject best = row(0, 0);
    best["traits"] =
        QJsonObject{{"qualityLabel", "1080p"}, {"sizeLabel", "2.1 GB"}, {"english", true}};
    return {{"searching", kGroups - n},
            {"best", n > 0 ? QJsonValue(best) : QJsonValue()},
            {"english", QJsonArray()},
            {"groups", groups}};
}

// CPU time of every thread of this process (GUI, render, llvmpipe's rasterisers) in ms: a
// figure that a loaded machine inflates far less than the wall-clock ones.
double cpuMs(clockid_t of = CLOCK_PROCESS_CPUTIME_ID) {
    timespec t{};
    clock_gettime(of, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop until the view posted after `before` views has reached the interface.
// Kept out of line, as FrameWatch::next is, so that a profile shows the two phases apart.
[[gnu::noinline]] void awaitView(const int& arrived, int before) {
    while (arrived == before)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();

    // The moment each view reaches the interface: this listener is the first of "streams".
    CoreBridge* core = CoreBridge::instance();
    qint64 arrivedNs = 0;
    double arrivedCpu = 0;
    int arrived = 0;
    core->on("streams", [&](const QJsonValue&) {
        arrivedNs = clock.nsecsElapsed();
        arrivedCpu = cpuMs();
        ++arrived;
    });
    // The title's backdrop, made from its id on the artwork site: that site is a server on
    // 127.0.0.1, and the fake core's image command answers its address with the same picture.
    const QString backdrop = vt::testing::gradientPicture(
        QDir(dir.path()), "backdrop.png", {1280, 720}, QColor("#16324F"), QColor("#C98B5A"));
    vt::test::FakeServer artwork;
    const std::string picture = vt::bench::readFile(backdrop.toStdString());
    artwork.on_get(R"(/.*)", [picture](const vt::test::WebRequest&, vt::test::WebAnswer& a) {
        a.set(picture, "image/png");
    });
    artwork.start();
    ::setenv("VANTREL_ENDPOINT_ARTWORK", artwork.base().c_str(), 1);
    vt::testing::useFakeCoreScript(
        QDir(dir.path()),
        {{"images",
          QJsonObject{
              {QString::fromStdString(artwork.base() + "/background/medium/tt1/img"), backdrop}}}});
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), QDir(dir.path()));

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();

    Nav* nav = Nav::instance();
    AppRoute* route = new StreamsRoute(
        MetaPreview(QJsonObject{{"id", "tt1"}, {"type", "movie"}, {"name", "Bench Film"}}), "tt1");
    nav->push(route);
    QQmlComponent screenComponent(&engine);
    screenComponent.setData("import Vantrel\nStreamsScreen { width: 1280; height: 720 }\n", QUrl());
    QObject* made = screenComponent.createWithInitialProperties(
        {{"route", QVariant::fromValue(static_cast<QObject*>(route))}});
    auto* screen = qobject_cast<QQuickItem*>(made);
    if (!screen) {
        std::fprintf(stderr, "ui_streams: %s\n", qPrintable(screenComponent.errorString()));
        return 1;
    }
    screen->setParentItem(window.contentItem());
    settle(300);
    const qint64 token =
        screen->property("streams").value<QObject*>()->property("token").toLongLong();
    // Registered after the stream list's own listener: the moment the view is handled.
    qint64 handledNs = 0;
    core->on("streams", [&](const QJsonValue&) { handledNs = clock.nsecsElapsed(); });

    std::vector<double> perView, perViewCpu;
    std::vector<Phases> phases(kViews);
    for (int n = 0; n < kViews; ++n) {
        const QJsonObject event{
            {"t", "e"}, {"n", "streams"}, {"v", QJsonObject{{"token", token}, {"view", view(n)}}}};
        const QString text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
        const int before = arrived;
        FrameWatch frames(window, clock);
        core->call("fake.post", {{"texts", QJsonArray{text}}});
        awaitView(arrived, before);
        perView.push_back(frames.next(arrivedNs, handledNs, &phases[size_t(n)]));
        perViewCpu.push_back(cpuMs() - arrivedCpu);
        settle(50);
    }
    // The same screen redrawn with nothing changed: what its frame costs by itself.
    std::vector<double> idle, idleCpu, idleGuiCpu;
    for (int n = 0; n < 5; ++n) {
        const qint64 since = clock.nsecsElapsed();
        const double cpu = cpuMs(), gui = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        idle.push_back(nextFrame(window, clock, since, since));
        idleCpu.push_back(cpuMs() - cpu);
        idleGuiCpu.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - gui);
        settle(50);
    }
    screen->setVisible(false);

    // The floor: a plain ListView given the same 2,000 rows from a static model.
    QStringList names;
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < kRows; ++i)
            names << QString("Addon %1 stream %2 1080p WEB-DL").arg(g).arg(i);
    QStringListModel first(names), second(names);
    QQmlComponent plainComponent(&engine);
    plainComponent.setData("import QtQuick\nListView { width: 1280; height: 720; spacing: 6\n"
                           "  delegate: Text { required property string display; text: display;"
                           " height: 60; color: \"white\" } }\n",
                           QUrl());
    auto* plain = qobject_cast<QQuickItem*>(plainComponent.create());
    plain->setParentItem(window.contentItem());
    std::vector<double> floor, floorCpu;
    for (int n = 0; n < kViews; ++n) {
        const qint64 since = clock.nsecsElapsed();
        const double cpu = cpuMs();
        plain->setProperty("model",
                           QVariant::fromValue(static_cast<QObject*>(n % 2 ? &second : &first)));
        floor.push_back(nextFrame(window, clock, since, since));
        floorCpu.push_back(cpuMs() - cpu);
        settle(50);
    }

    std::printf("ui_streams: view to next frame (ms):");
    for (double ms : perView)
        std::printf(" %.2f", ms);
    std::printf("\nui_streams: of which listeners / polish / sync / render (ms):");
    for (const Phases& p : phases)
        std::printf(" %.1f/%.1f/%.1f/%.1f", p.listeners, p.polish, p.sync, p.render);
    std::printf("\nui_streams: the list redrawn unchanged (ms):");
    for (double ms : idle)
        std::printf(" %.2f", ms);
    std::printf("\nui_streams: plain ListView frame (ms):");
    for (double ms : floor)
        std::printf(" %.2f", ms);
    std::printf("\nui_streams: CPU of all threads, median (ms): view %.2f, unchanged redraw %.2f "
                "(GUI thread %.2f), plain ListView frame %.2f",
                median(perViewCpu), median(idleCpu), median(idleGuiCpu), median(floorCpu));
    const double m = median(perView), f = median(floor);
    std::printf("\nui_streams: median %.2f ms, floor %.2f ms, ratio %.2f (target <= 1.5): %s\n", m,
                f, f > 0 ? m / f : 0, f > 0 && m <= 1.5 * f ? "met" : "missed");
    delete plain;
    delete screen;
    return 0;
}
