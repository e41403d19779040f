// Arrow keys on a full home: 14 rows of 40 posters posted by the fake core to the main screen
// in a real window (run it under Xvfb: `xvfb-run -a -s "-screen 0 1280x720x24"
// build/bench/ui_keys`). Down enters the first row; then Right is pressed 39 times along it and
// Down 13 times through the rows, 8 presses a second, each through the program's own input
// wiring. Each figure is the time from the key event to the next frame drawn, which shows the
// new focus. The floor, in the same run and window size: a plain ListView of 14 ListViews of the
// same poster cards, moving by its own key navigation. Targets: median ≤ 1.2 × and p95 ≤ 1.5 ×
// the floor's, and no more frames drawn from 200 ms to 300 ms after the last press than the
// floor draws there (the focus animation of 160 ms has ended by then, so a frame there is
// scrolling or moving that runs on; the plain ListView's own scrolling runs on a little too).

#include "bench_screen.h"
#include "bridge/core_bridge.h"
#include "frame_bench.h"
#include "key_walk.h"
#include "shell/input_wiring.h"
#include "shell/nav.h"
#include "state/appstate.h"
#include "testing/quick_setup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using vt::bench::median;
using vt::bench::percentile;
using vt::bench::settle;

constexpr int kRows = 14;
constexpr int kCards = 40;
constexpr int kPressGapMs = 125; // 8 presses a second

QJsonObject title(int row, int card) {
    return {{"id", QString("r%1c%2").arg(row).arg(card)},
            {"type", "movie"},
            {"name", QString("Row %1 title %2").arg(row + 1).arg(card + 1)},
            {"poster", "http://img/poster"},
            {"releaseInfo", QString::number(1990 + card)}};
}

QJsonArray homeRows() {
    QJsonArray rows;
    for (int r = 0; r < kRows; ++r) {
        QJsonArray items;
        for (int c = 0; c < kCards; ++c)
            items.append(title(r, c));
        rows.append(QJsonObject{{"key", QString("row%1").arg(r)},
                                {"title", QString("Row %1").arg(r + 1)},
                                {"addonName", "Cinemeta"},
                                {"loading", false},
                                {"items", items}});
    }
    return rows;
}

QString poster(const QDir& dir) {
    QImage img(400, 600, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 400, 600);
    g.setColorAt(0, QColor("#3B4A7A"));
    g.setColorAt(1, QColor("#C2A274"));
    p.fillRect(img.rect(), g);
    p.end();
    const QString path = dir.filePath("poster.png");
    img.save(path, "PNG");
    return path;
}

// The id of the title on the focused card ("r<row>c<card>"), or "".
QString focusedCard(QQuickWindow& window) {
    for (QQuickItem* p = window.activeFocusItem(); p; p = p->parentItem()) {
        const QVariant title = p->property("title");
        if (p->property("cardWidth").isValid() && title.isValid())
            return title.toMap().value("id").toString();
    }
    return {};
}

struct Walk : vt::bench::KeyWalk {
    int runOnFrames = 0;
};

// Presses each key kPressGapMs after the last one and times the press to its frame.
Walk walk(QQuickWindow& window, const QElapsedTimer& clock, const std::vector<int>& keys) {
    Walk w{
        vt::bench::walkKeys(window, clock, keys, kPressGapMs, [&] { return focusedCard(window); })};
    const qint64 lastPress = w.lastPressNs;
    // After the last press: its focus animation ends within 160 ms; nothing is drawn after that.
    int frames = 0;
    auto link = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        const qint64 at = clock.nsecsElapsed() - lastPress;
        if (at >= 200'000'000 && at < 300'000'000) ++frames;
    });
    settle(std::max(0, int(320 - double(clock.nsecsElapsed() - lastPress) / 1e6)));
    QObject::disconnect(link);
    w.runOnFrames = frames;
    w.last = focusedCard(window);
    return w;
}

std::vector<int> presses() {
    std::vector<int> keys(kCards - 1, Qt::Key_Right);
    keys.insert(keys.end(), kRows - 1, Qt::Key_Down);
    return keys;
}

void report(const char* what, const Walk& w) {
    vt::bench::printFigures("ui_keys", what, w.perPress);
    vt::bench::printPhaseMedians("ui_keys", what, w.phases);
    std::printf("ui_keys: %s: median %.2f ms, p95 %.2f ms, presses that did not move %d, "
                "frames 200-300 ms after the last press %d, ends on %s\n",
                what, median(w.perPress), percentile(w.perPress, 0.95), w.unmoved, w.runOnFrames,
                qPrintable(w.last));
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();

    vt::testing::useFakeCoreScript(
        QDir(dir.path()), {{"images", QJsonObject{{"http://img/poster", poster(dir.path())}}}});
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), QDir(dir.path()));
    CoreBridge* core = CoreBridge::instance();
    const QJsonObject event{{"t", "e"}, {"n", "home"}, {"v", homeRows()}};
    core->call("fake.post", {{"texts", QJsonArray{QString::fromUtf8(
                                           QJsonDocument(event).toJson(QJsonDocument::Compact))}}});

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));

    // The home, in a window that remote input watches as it does the program's.
    QQuickWindow window;
    vt::bench::watchedWindow(window);
    Nav::instance()->reset(AppTab::home);
    QQuickItem* main =
        vt::bench::showScreen(engine, window, "MainScreen { anchors.fill: parent }", "ui_keys");
    if (!main) return 1;
    settle(2500);
    // Down from the top menu into the first row, then Left to its first card.
    for (int i = 0; i < 4 && !focusedCard(window).startsWith("r0"); ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &down);
        settle(300);
    }
    for (int i = 0; i < 4 && focusedCard(window) != "r0c0"; ++i) {
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &left);
        settle(300);
    }
    if (focusedCard(window) != "r0c0") {
        std::fprintf(stderr, "ui_keys: the home's first card never took the focus (%s)\n",
                     qPrintable(focusedCard(window)));
        return 1;
    }
    settle(500);
    const Walk home = walk(window, clock, presses());
    delete main;

    // The floor: the same cards in plain ListViews that move by their own key navigation, in a
    // window remote input does not watch.
    QQuickWindow floorWindow;
    vt::bench::shownWindow(floorWindow);
    QQmlComponent floorComponent(&engine);
    floorComponent.setData(R"(
import QtQuick
import Vantrel
ListView {
    width: 1280; height: 720; spacing: 28; clip: true; focus: true
    keyNavigationEnabled: true; cacheBuffer: 720
    property var rows: []
    model: rows.length
    delegate: ListView {
        id: row
        required property int index
        width: 1280; height: 124 * 1.5 + 46
        orientation: ListView.Horizontal; spacing: 16; leftMargin: 56; rightMargin: 56
        keyNavigationEnabled: true; focus: ListView.isCurrentItem; clip: true
        model: ListView.view.rows[index].items
        delegate: FocusScope {
            required property var modelData
            width: card.width; height: card.height
            focus: ListView.isCurrentItem
            PosterCard { id: card; cardWidth: 124; title: parent.modelData
                         Component.onCompleted: surface.focus = true }
        }
    }
})",
                           QUrl());
    auto* plain = qobject_cast<QQuickItem*>(floorComponent.create());
    if (!plain) {
        std::fprintf(stderr, "ui_keys: %s\n", qPrintable(floorComponent.errorString()));
        return 1;
    }
    plain->setProperty("rows", homeRows().toVariantList());
    plain->setParentItem(floorWindow.contentItem());
    plain->forceActiveFocus();
    settle(2500);
    const Walk floor = walk(floorWindow, clock, presses());

    report("home, key to frame", home);
    report("plain ListView floor, key to frame", floor);
    const double m = median(home.perPress), fm = median(floor.perPress);
    const double p = percentile(home.perPress, 0.95), fp = percentile(floor.perPress, 0.95);
    const bool met = fm > 0 && fp > 0 && m <= 1.2 * fm && p <= 1.5 * fp &&
                     home.runOnFrames <= floor.runOnFrames && home.unmoved == 0;
    std::printf("ui_keys: median ratio %.2f (target <= 1.2), p95 ratio %.2f (target <= 1.5), "
                "run-on frames %d (the floor's %d; target no more): %s\n",
                fm > 0 ? m / fm : 0, fp > 0 ? p / fp : 0, home.runOnFrames, floor.runOnFrames,
                met ? "met" : "missed");
    delete plain;
    return met ? 0 : 1;
}
