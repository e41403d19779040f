// The screensaver and the preview card under Xvfb at 1280x720 (run it there:
// `xvfb-run -a -s "-screen 0 1280x720x24" build/bench/ui_ambient`):
//   frame times through two whole slides of AmbientSlideshow (motion, fades, title block),
//   median and p95, against a bare page animating one Image of the same picture with the same
//   scale and offset curve for as long. Targets: median ≤ 1.3 × and p95 ≤ 1.5 × the floor's.
//   the preview card: the activation timer firing to the first frame that draws the card, 30
//   times, against a bare Rectangle shown in the same overlay. Target: median ≤ 1.5 × the
//   floor's.
// The pictures come through the fake core's image command, as the program's do.

// quick_focus.h, through input_wiring.h, needs the whole window type.
#include "frame_bench.h"
#include <QQuickWindow>

#include "ambient_slideshow_model.h"
#include "hover_preview.h"
#include "input_wiring.h"
#include "quick_setup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <cstdio>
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

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString north = vt::testing::gradientPicture(folder, "north.png", {1920, 1080},
                                                       QColor("#16324F"), QColor("#C98B5A"));
    const QString south = vt::testing::gradientPicture(folder, "south.png", {1920, 1080},
                                                       QColor("#3C1F3A"), QColor("#5FA38C"));
    vt::testing::useFakeCoreScript(
        folder, QJsonObject{{"images", QJsonObject{{"http://img/north", north},
                                                   {"http://img/south", south},
                                                   {"http://img/poster", north}}}});
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), folder);
    vt::input::InputWiring::instance()->startInput();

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
                            "  slides: [{ backdropUrl: 'http://img/north', title: 'Northern "
                            "Lights', genres: ['Drama', 'Mystery', 'Romance'] },\n"
                            "           { backdropUrl: 'http://img/south', title: 'South', "
                            "genres: ['Comedy'] }] }\n");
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
                            "poster: 'http://img/poster', background: 'http://img/north', "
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
    return 0;
}
