// The Home layout page's row editor under a run of "Up" presses: 60 rows from the fake core in
// a real window at 1280x720 (run it under Xvfb: `xvfb-run -a build/bench/ui_home_layout`), the
// focus on a row's "Up" and Enter pressed 100 times (the row climbs, and starts again from the
// bottom when it reaches the top). Each figure is the time from the key press to the first frame
// drawn after it, which shows the moved row. The floor, in the same run: the same 60 rows as
// plain rows of text in a bare page, moved by ListModel.move on the same keys.
// Target: median <= 1.5 x the floor's median, p95 <= 2 x the floor's p95.

#include "frame_bench.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using vt::bench::median;
using vt::bench::nextFrame;
using vt::bench::percentile;
using vt::bench::settle;

constexpr int kRows = 60;
constexpr int kPresses = 100;

QString keyOf(int i) {
    return QStringLiteral("addon.test:movie:c%1").arg(i);
}

QJsonObject script() {
    QJsonArray rows;
    for (int i = 0; i < kRows; ++i)
        rows << QJsonObject{{"key", keyOf(i)},
                            {"title", QStringLiteral("Catalog %1").arg(i + 1)},
                            {"defaultTitle", QStringLiteral("Catalog %1").arg(i + 1)},
                            {"addonName", "Test Addon"},
                            {"hidden", i % 7 == 3}};
    return {{"replies",
             QJsonObject{{"home.rows", QJsonObject{{"ok", true}, {"v", rows}}},
                         {"collections.list", QJsonObject{{"ok", true}, {"v", QJsonObject()}}},
                         {"home.setLayout", QJsonObject{{"ok", true}}}}}};
}

void pressEnter(QQuickWindow& window) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QGuiApplication::sendEvent(&window, &down);
    QGuiApplication::sendEvent(&window, &up);
}

// Presses Enter kPresses times on what `focusLast` focuses, refocusing it when the focused row
// reached the top (its Up is then off); the ms from each key to the next frame.
template <typename FocusLast, typename AtTop>
std::vector<double> run(QQuickWindow& window, const QElapsedTimer& clock, FocusLast focusLast,
                        AtTop atTop) {
    std::vector<double> out;
    focusLast();
    settle(100);
    for (int i = 0; i < kPresses; ++i) {
        if (atTop()) {
            focusLast();
            settle(50);
        }
        const qint64 since = clock.nsecsElapsed();
        pressEnter(window);
        out.push_back(nextFrame(window, clock, since));
        settle(20);
    }
    return out;
}

QObject* make(QQmlEngine& engine, QQuickWindow& window, const char* qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        std::fprintf(stderr, "ui_home_layout: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParentItem(window.contentItem());
    return item;
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    vt::testing::useFakeCoreScript(QDir(dir.path()), script());
    vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), QDir(dir.path()));

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    window.requestActivate();

    // The page in a scrolling column as the settings screen shows it, scrolled to its rows.
    auto* flick = qobject_cast<QQuickItem*>(
        make(engine, window,
             "import QtQuick\nimport Vantrel\nFlickable { width: 1280; height: 720;"
             " contentHeight: page.implicitHeight; clip: true;"
             " HomeSettings { id: page; objectName: 'page'; x: 40; width: 1200;"
             " viewTop: parent.parent.contentY; viewBottom: parent.parent.contentY + 720 } }\n"));
    if (!flick) return 1;
    auto* page = flick->findChild<QQuickItem*>("page");
    QObject* model = page->property("model").value<QObject*>();
    auto* rows = model->property("rowList").value<QObject*>();
    for (int i = 0; i < 200 && rows->property("count").toInt() < kRows; ++i)
        settle(20);
    if (rows->property("count").toInt() != kRows) {
        std::fprintf(stderr, "ui_home_layout: the rows did not load\n");
        return 1;
    }
    settle(300);
    QString climbing;
    const auto focusLast = [&] {
        QVariantMap last;
        QMetaObject::invokeMethod(rows, "at", Q_RETURN_ARG(QVariantMap, last),
                                  Q_ARG(int, kRows - 1));
        climbing = last.value("key").toString();
        auto* up = page->findChild<QQuickItem*>("rowUp:" + climbing);
        // The rows' panel in view: the bottom of the list.
        flick->setProperty("contentY", std::max(0.0, page->implicitHeight() - 720));
        if (up) up->forceActiveFocus();
    };
    const auto atTop = [&] {
        int index = -1;
        QMetaObject::invokeMethod(rows, "indexOf", Q_RETURN_ARG(int, index),
                                  Q_ARG(QString, climbing));
        return index <= 0;
    };
    const std::vector<double> page_ms = run(window, clock, focusLast, atTop);
    flick->setVisible(false);

    // The floor: 60 plain rows of text, the focused one moved up on Enter.
    QString floorQml =
        "import QtQuick\nColumn { width: 1200; spacing: 6; focus: true;"
        " property int current: " +
        QString::number(kRows - 1) +
        ";"
        " ListModel { id: rowsModel; Component.onCompleted: { for (var i = 0; i < " +
        QString::number(kRows) +
        "; ++i) append({ title: 'Catalog ' + (i + 1) }) } }"
        " Keys.onReturnPressed: { if (current > 0) { rowsModel.move(current, current - 1, 1); "
        "--current } }"
        " Repeater { model: rowsModel; delegate: Text { required property string title;"
        " text: title; color: 'white'; height: 52 } } }\n";
    const QByteArray floorText = floorQml.toUtf8();
    auto* bare = qobject_cast<QQuickItem*>(make(engine, window, floorText.constData()));
    if (!bare) return 1;
    const std::vector<double> floor = run(
        window, clock,
        [&] {
            bare->setProperty("current", kRows - 1);
            bare->forceActiveFocus();
        },
        [&] { return bare->property("current").toInt() <= 0; });

    vt::bench::printFigures("ui_home_layout", "Up key to drawn move", page_ms);
    vt::bench::printFigures("ui_home_layout", "plain rows moved by ListModel.move", floor);
    const double m = median(page_ms), f = median(floor);
    const double p = percentile(page_ms, 0.95), fp = percentile(floor, 0.95);
    std::printf(
        "ui_home_layout: median %.2f ms (floor %.2f, ratio %.2f, target <= 1.5), p95 %.2f ms "
        "(floor %.2f, ratio %.2f, target <= 2): %s\n",
        m, f, f > 0 ? m / f : 0, p, fp, fp > 0 ? p / fp : 0,
        f > 0 && fp > 0 && m <= 1.5 * f && p <= 2 * fp ? "met" : "missed");
    delete bare;
    delete flick;
    return 0;
}
