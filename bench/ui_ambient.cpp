// The screensaver and the preview card under Xvfb at 1280x720 (run it there:
// `xvfb-run -a -s "-screen 0 1280x720x24" build/bench/ui_ambient`):
//   frame times through two whole slides of AmbientSlideshow (motion, fades, title block),
//   median and p95, against a bare page animating one Image of the same picture with the same
//   scale and offset curve for as long. Targets: median ≤ 1.3 × and p95 ≤ 1.5 × the floor's.
//   the preview card: the activation timer firing to the first frame that draws the card, 30
//   times, against a bare Rectangle shown in the same overlay. Target: median ≤ 1.5 × the
//   floor's.
//   CPU: the process's CPU time over 20 s, in a window of the screen's size (run it at
//   1920x1080: `xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/ui_ambient`), of the
//   screensaver shown as the program shows it (over the application root with a home of four
//   rows, drawn through the interface scale), against one full-screen Image animating its scale
//   and x over the motion's 12,950 ms. Target: ≤ 1.2 × the floor.
// The pictures come through the fake core's image command, as the program's do, and the
// slideshow's own fetches from a web server on 127.0.0.1: nothing leaves the machine.

// quick_focus.h, through input_wiring.h, needs the whole window type.
#include "frame_bench.h"
#include <QQuickWindow>

#include "program_run.h"

#include "features/ambient/ambient_controller.h"
#include "features/ambient/ambient_slideshow_model.h"
#include "features/preview/hover_preview.h"
#include "shell/input_wiring.h"
#include "testing/quick_setup.h"

#include "support/fake_web.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>

#include <QScreen>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using vt::bench::median;
using vt::bench::nextFrame;
using vt::bench::percentile;
using vt::bench::settle;

constexpr double kSlideMs = vt::ambient::AmbientSlideshowModel::kSlideMs;

QQuickItem* make(QQmlEngine& engine, QQuickWindow& window, const QByteArray& qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        std::fprintf(stderr, "ui_ambient: %s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    item->setParentItem(window.contentItem());
    return item;
}

// The intervals between the frames the window swaps over ms.
std::vector<double> frameTimes(QQuickWindow& window, const QElapsedTimer& clock, int ms) {
    std::vector<qint64> swaps;
    auto link = QObject::connect(&window, &QQuickWindow::frameSwapped,
                                 [&] { swaps.push_back(clock.nsecsElapsed()); });
    settle(ms);
    QObject::disconnect(link);
    std::vector<double> out;
    for (std::size_t i = 1; i < swaps.size(); ++i)
        out.push_back(double(swaps[i] - swaps[i - 1]) / 1e6);
    return out;
}

void report(const char* what, const std::vector<double>& times, const std::vector<double>& floor,
            double medianTarget, double p95Target) {
    const double m = median(times), p = percentile(times, 0.95);
    const double fm = median(floor), fp = percentile(floor, 0.95);
    std::printf("ui_ambient: %s: %zu frames, median %.2f ms (floor %.2f, %.2f×, target ≤ %.1f×)",
                what, times.size(), m, fm, m / fm, medianTarget);
    if (p95Target > 0)
        std::printf(", p95 %.2f ms (floor %.2f, %.2f×, target ≤ %.1f×)", p, fp, p / fp, p95Target);
    std::printf("\n");
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// This process's CPU over ms, as a share of one core. The wait blocks in the event loop
// (settle's polling would add a core of its own).
double cpuShare(int ms) {
    const double before = cpuMs();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuMs() - before) / ms;
}

// A home of four rows of 20 posters, as the fake core posts it when it starts.
QJsonArray homeEvents(const QString& poster, const QString& backdrop) {
    QJsonArray rows;
    for (int r = 0; r < 4; ++r) {
        QJsonArray items;
        for (int i = 0; i < 20; ++i)
            items.append(QJsonObject{{"id", QString("tt%1%2").arg(r).arg(i)},
                                     {"type", "movie"},
                                     {"name", QString("Title %1").arg(i + 1)},
                                     {"poster", poster},
                                     {"background", backdrop}});
        rows.append(QJsonObject{{"key", QString("row%1").arg(r)},
                                {"title", QString("Row %1").arg(r + 1)},
                                {"addonName", "Cinemeta"},
                                {"loading", false},
                                {"items", items}});
    }
    auto event = [](const char* name, const QJsonValue& v) {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{"t", "e"}, {"n", name}, {"v", v}}).toJson());
    };
    return QJsonArray{
        event("progress", QJsonObject{{"all", QJsonArray()}, {"continue", QJsonArray()}}),
        event("home", rows)};
}

} // namespace

// The pictures on disk and their addresses on a local web server, which answers each path with
// the file of its name.
struct Pictures {
    QString north, south;
    QString northUrl, southUrl;
    std::unique_ptr<vt::test::FakeServer> server;
};

// The pictures, their server and the fake core with its script, started on folder.
Pictures startFakeCore(const QDir& folder) {
    Pictures p;
    p.north = vt::testing::gradientPicture(folder, "north.png", {1920, 1080}, QColor("#16324F"),
                                           QColor("#C98B5A"));
    p.south = vt::testing::gradientPicture(folder, "south.png", {1920, 1080}, QColor("#3C1F3A"),
                                           QColor("#5FA38C"));
    p.server = std::make_unique<vt::test::FakeServer>();
    for (const QString& file : {p.north, p.south}) {
        const std::string body = vt::bench::readFile(file.toStdString());
        p.server->on_get("/" + QFileInfo(file).fileName().toStdString(),
                         [body](const vt::test::WebRequest&, vt::test::WebAnswer& a) {
                             a.set(body, "image/png");
                         });
    }
    // The artwork site's pictures (logos and backdrops made from ids) from the same server.
    const std::string logo = vt::bench::readFile(p.north.toStdString());
    p.server->on_get(
        R"(/(logo|background)/.*)",
        [logo](const vt::test::WebRequest&, vt::test::WebAnswer& a) { a.set(logo, "image/png"); });
    p.server->start();
    const QString base = QString::fromStdString(p.server->base());
    ::setenv("VANTREL_ENDPOINT_ARTWORK", qPrintable(base), 1);
    p.northUrl = base + "/north.png";
    p.southUrl = base + "/south.png";
    const QString& north = p.north;
    const QString& south = p.south;
    const QJsonArray slideList{QJsonObject{{"id", "movie:tt1"},
                                           {"title", "Northern Lights"},
                                           {"backdropUrl", p.northUrl},
                                           {"genres", QJsonArray{"Drama", "Mystery", "Romance"}}},
                               QJsonObject{{"id", "movie:tt2"},
                                           {"title", "South"},
                                           {"backdropUrl", p.southUrl},
                                           {"genres", QJsonArray{"Comedy"}}}};
    vt::testing::useFakeCoreScript(
        folder,
        QJsonObject{{"images", QJsonObject{{p.northUrl, north}, {p.southUrl, south}}},
                    {"init", homeEvents(p.northUrl, p.northUrl)},
                    {"replies", QJsonObject{{"ambient.slides", vt::testing::okReply(slideList)}}}});
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), folder);
    vt::input::InputWiring::instance()->startInput();
    return p;
}

// The CPU case, in a process of its own with the program's render loop.
int cpuCase(int argc, char** argv) {
    vt::host::choose_scene_buffers(vt::host::draws_in_software());
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const Pictures pictures = startFakeCore(QDir(dir.path()));
    const QString& north = pictures.north;
    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow screen;
    screen.setColor(Qt::black);
    screen.resize(QGuiApplication::primaryScreen()->size());
    screen.show();
    vt::input::InputWiring::instance()->watch(&screen);
    QQuickItem* root = make(engine, screen,
                            "import QtQuick\nimport Vantrel\n"
                            "UiScale { width: " +
                                QByteArray::number(screen.width()) +
                                "; height: " + QByteArray::number(screen.height()) +
                                "\n  AppRoot { anchors.fill: parent } }\n");
    std::atomic<int> frames{0};
    QObject::connect(
        &screen, &QQuickWindow::frameSwapped, &screen, [&] { ++frames; }, Qt::DirectConnection);
    settle(3000); // the home's rows and posters
    const double homeShare = cpuShare(5000);
    auto& ambient = vt::ambient::AmbientController::of(vt::programEnv());
    ambient.show();
    settle(3000); // the slides' fetch, the first backdrop and the layer's fade-in
    frames = 0;
    const double showShare = cpuShare(20000);
    const int showFrames = frames;
    const bool stillShowing = ambient.showing();
    ambient.dismiss();
    delete root;
    QQuickItem* image = make(
        engine, screen,
        "import QtQuick\n"
        "Item { id: root; width: " +
            QByteArray::number(screen.width()) +
            "; height: " + QByteArray::number(screen.height()) +
            "; property real t: 0\n"
            "  NumberAnimation on t { from: 0; to: 1; duration: 12950; loops: Animation.Infinite "
            "}\n"
            "  Image { anchors.fill: parent; source: 'file://" +
            north.toUtf8() + "'\n    scale: 1.02 + 0.06 * root.t; x: 0.025 * root.t * width } }\n");
    settle(1000);
    frames = 0;
    const double floorShare = cpuShare(20000);
    const int floorFrames = frames;
    delete image;
    std::printf("ui_ambient: CPU at %dx%d, load %.1f: the home idle %.1f %% of a core; the "
                "screensaver over it %.1f %%, %.1f frames/s (floor: one animated Image %.1f %%, "
                "%.1f frames/s; %.2f×, target ≤ 1.2×)%s\n",
                screen.width(), screen.height(), vt::bench::loadAverage(), 100 * homeShare,
                100 * showShare, showFrames / 20.0, 100 * floorShare, floorFrames / 20.0,
                showShare / floorShare,
                stillShowing ? "" : " (the screensaver went while measured)");
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--cpu") == 0) return cpuCase(argc, argv);
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const Pictures pictures = startFakeCore(QDir(dir.path()));
    const QString& north = pictures.north;
    const QByteArray northUrl = pictures.northUrl.toUtf8(), southUrl = pictures.southUrl.toUtf8();
    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(1280, 720);
    window.show();
    QElapsedTimer clock;
    clock.start();
    settle(500);

    // The slideshow through two whole slides, from the moment the first is current.
    QQuickItem* show = make(engine, window,
                            "import QtQuick\nimport Vantrel\n"
                            "AmbientSlideshow { width: 1280; height: 720\n"
                            "  slides: [{ backdropUrl: '" +
                                northUrl +
                                "', title: 'Northern Lights', genres: ['Drama', 'Mystery', "
                                "'Romance'] },\n"
                                "           { backdropUrl: '" +
                                southUrl + "', title: 'South', genres: ['Comedy'] }] }\n");
    auto* model = show->property("model").value<vt::ambient::AmbientSlideshowModel*>();
    while (!model->ready())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto slides = frameTimes(window, clock, int(2 * kSlideMs));
    delete show;

    // The floor: one Image of the same picture, scaled and shifted on the same linear curve
    // (entry 7 of the table) and faded in, for as long.
    QQuickItem* floor = make(engine, window,
                             "import QtQuick\n"
                             "Item { id: root; width: 1280; height: 720; property real t: 0\n"
                             "  NumberAnimation on t { from: 0; to: 1; duration: 13250; loops: "
                             "Animation.Infinite }\n"
                             "  Image { width: 1280; height: 720; source: 'file://" +
                                 north.toUtf8() +
                                 "'; sourceSize.width: 1920\n"
                                 "    scale: 1.02 + 0.06 * root.t; x: 0.025 * root.t * 1280; y: "
                                 "0.02 * root.t * 720\n"
                                 "    opacity: Math.min(1, root.t * 15) } }\n");
    settle(500);
    const auto bare = frameTimes(window, clock, int(2 * kSlideMs));
    delete floor;
    report("two slides", slides, bare, 1.3, 1.5);

    // The preview card: the moment its timer fires (the card's entry is made) to the frame
    // that draws it, against a bare Rectangle shown in the same overlay.
    QQuickItem* page = make(engine, window,
                            "import QtQuick\nimport Vantrel\n"
                            "Item { width: 1280; height: 720\n"
                            "  property alias card: card\n"
                            "  property alias bare: bare\n"
                            "  PosterCard { id: card; x: 100; y: 200; cardWidth: 150\n"
                            "    title: ({ id: 'tt1', type: 'movie', name: 'Northern Lights', "
                            "poster: '" +
                                northUrl + "', background: '" + northUrl +
                                "', "
                                "releaseInfo: '2019', imdbRating: '7.8', genres: ['Drama'], "
                                "description: 'Two keepers of a lighthouse watch the sky.' }) }\n"
                                "  PreviewLayer { id: layer; anchors.fill: parent; z: 900\n"
                                "    Rectangle { id: bare; visible: false; x: 264; y: 200; width: "
                                "400; height: 370; radius: 14; color: '#222' } } }\n");
    auto& preview = vt::preview::HoverPreview::of(vt::programEnv());
    auto* card = page->property("card").value<QQuickItem*>();
    auto* surface = card->property("surface").value<QQuickItem*>();
    auto* bareCard = page->property("bare").value<QQuickItem*>();
    qint64 firedNs = 0;
    QObject::connect(&preview, &vt::preview::HoverPreview::cardChanged, [&] {
        if (preview.shown() && firedNs == 0) firedNs = clock.nsecsElapsed();
    });
    std::vector<double> cards, rects;
    for (int i = 0; i < 31; ++i) {
        firedNs = 0;
        preview.active(card, surface, card->property("title"), true);
        while (firedNs == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double ms = nextFrame(window, clock, firedNs);
        if (i > 0) cards.push_back(ms); // the first also loads the pictures
        preview.active(card, surface, card->property("title"), false);
        settle(300);

        const qint64 shownNs = clock.nsecsElapsed();
        bareCard->setVisible(true);
        rects.push_back(nextFrame(window, clock, shownNs));
        bareCard->setVisible(false);
        settle(300);
    }
    report("preview card", cards, rects, 1.5, 0);
    delete page;
    window.hide();
    // The CPU case with the program's render loop, not the frame cases' one thread.
    qunsetenv("QSG_RENDER_LOOP");
    return std::system(("'" + QCoreApplication::applicationFilePath() + "' --cpu").toLocal8Bit());
}
