// The PC games library over 5,000 games of four stores, in a real window (run it under Xvfb:
// `xvfb-run -a -s "-screen 0 1280x720x24" build-bench/bench/pc_library_keys`). The first card of
// the grid takes the focus by keys; then 200 presses walk the grid row by row (Right along a row,
// Down, Left back, Down, ...), one every 40 ms, each through the program's own input wiring, and
// each figure is the time from the key event to the next frame drawn. Then 100 whole "pcgames"
// states, one job's progress moving by a step in each, reach the bridge as the core posts them,
// 40 ms apart; each figure is the time from the post to the next frame drawn.
// The floors, in the same run: a plain GridView of the same number of cells of the same size,
// a rectangle in each, moving by its own key navigation; a bare JSON parse of each post's text,
// and one frame of that window after a change of one cell.
// Targets: keys median ≤ 1.5 × and p95 ≤ 2.5 × the floor's; posts median ≤ 2 × the parse's
// median plus the frame's.

#include "bench_screen.h"
#include "bridge/core_bridge.h"
#include "frame_bench.h"
#include "shell/input_wiring.h"
#include "shell/nav.h"
#include "testing/quick_setup.h"

#include <QElapsedTimer>
#include <QFile>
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

#include <cstdio>
#include <vector>

namespace {

using vt::bench::FrameWatch;
using vt::bench::median;
using vt::bench::percentile;
using vt::bench::settle;

constexpr int kGames = 5000;
constexpr int kPresses = 200;
constexpr int kPosts = 100;
constexpr int kGapMs = 40;

// The state with the one running job at that percent.
QByteArray stateEvent(double percent) {
    static const char* stores[] = {"epic", "gog", "amazon", "steam"};
    static const char* names[] = {"Epic Games", "GOG", "Amazon Games", "Steam"};
    QJsonArray storeList, games;
    for (int s = 0; s < 4; ++s)
        storeList.append(QJsonObject{{"id", stores[s]}, {"name", names[s]}, {"signedIn", true}});
    for (int i = 0; i < kGames; ++i) {
        const QString id = QString("g%1").arg(i, 4, 10, QLatin1Char('0'));
        games.append(QJsonObject{{"id", id},
                                 {"store", stores[i % 4]},
                                 {"title", QString("Game %1").arg(i, 4, 10, QLatin1Char('0'))},
                                 {"artSquare", QString("https://art.example/%1.jpg").arg(id)},
                                 {"artCover", QString("https://art.example/%1-wide.jpg").arg(id)},
                                 {"developer", "Studio"},
                                 {"description", "A game of the bench."},
                                 {"installed", i % 3 == 0},
                                 {"installSize", 1073741824LL * (i % 40)},
                                 {"updateAvailable", i % 21 == 0},
                                 {"lastPlayed", i < 20 ? 1700000000 + i : 0},
                                 {"minutesPlayed", i % 500},
                                 {"playing", false}});
    }
    const QJsonArray downloads{QJsonObject{{"store", "gog"},
                                           {"id", "g0001"},
                                           {"title", "Game 0001"},
                                           {"action", "install"},
                                           {"status", "running"},
                                           {"percent", percent},
                                           {"downloaded", QString("%1 MB").arg(int(percent * 30))},
                                           {"speed", 11.8},
                                           {"eta", "00:04:10"}}};
    const QJsonObject state{{"stores", storeList},
                            {"games", games},
                            {"downloads", downloads},
                            {"installDir", "/games"}};
    const QJsonObject event{{"t", "e"}, {"n", "pcgames"}, {"v", state}};
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

std::vector<int> presses(int columns) {
    std::vector<int> keys;
    bool right = true;
    while (int(keys.size()) < kPresses) {
        for (int i = 0; i < columns - 1 && int(keys.size()) < kPresses; ++i)
            keys.push_back(right ? Qt::Key_Right : Qt::Key_Left);
        if (int(keys.size()) < kPresses) keys.push_back(Qt::Key_Down);
        right = !right;
    }
    return keys;
}

QString focusedName(QQuickWindow& window) {
    for (QQuickItem* i = window.activeFocusItem(); i; i = i->parentItem())
        if (!i->objectName().isEmpty()) return i->objectName();
    return {};
}

void pressKey(QQuickWindow& window, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
}

struct Walk {
    std::vector<double> perPress;
    int unmoved = 0;
    QString last;
};

template <typename Where>
Walk walk(QQuickWindow& window, const QElapsedTimer& clock, const std::vector<int>& keys,
          Where where) {
    Walk w;
    for (int key : keys) {
        const QString before = where();
        FrameWatch frames(window, clock);
        const qint64 since = clock.nsecsElapsed();
        pressKey(window, key);
        w.perPress.push_back(frames.next(since, clock.nsecsElapsed()));
        if (where() == before) ++w.unmoved;
        settle(std::max(0, kGapMs - int(double(clock.nsecsElapsed() - since) / 1e6)));
    }
    w.last = where();
    return w;
}

void report(const char* what, const std::vector<double>& figures) {
    vt::bench::printFigures("pc_library_keys", what, figures);
    std::printf("pc_library_keys: %s: median %.2f ms, p95 %.2f ms\n", what, median(figures),
                percentile(figures, 0.95));
}

QString loadAverage() {
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2)
                                       : QStringLiteral("?");
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    std::printf("pc_library_keys: load average before: %s\n", qPrintable(loadAverage()));

    vt::testing::useFakeCoreScript(QDir(dir.path()), {});
    vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), QDir(dir.path()));
    CoreBridge* bridge = CoreBridge::instance();
    bridge->receive(stateEvent(0));

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, vt::testing::treePath(VT_DATA_DIR));
    QQuickWindow window;
    vt::bench::watchedWindow(window);
    Nav::instance()->reset(AppTab::games);
    Nav::instance()->push(Nav::instance()->route(RouteKind::games, {{"section", "windows"}}));
    QQuickItem* root = vt::bench::showScreen(
        engine, window, "PcGamesScreen { objectName: \"screen\"; anchors.fill: parent }",
        "pc_library_keys");
    if (!root) return 1;
    settle(1500);
    // From the recently played row down through the filter bar to the grid's first card.
    for (int n = 0; n < 4 && !focusedName(window).startsWith("pcCard_"); ++n) {
        pressKey(window, Qt::Key_Down);
        settle(300);
    }
    if (!focusedName(window).startsWith("pcCard_")) {
        std::fprintf(stderr, "pc_library_keys: the focus is on \"%s\", not on a card\n",
                     qPrintable(focusedName(window)));
        return 1;
    }
    auto* screen = root->findChild<QQuickItem*>("screen");
    const int columns = screen->property("columns").toInt();
    const double cardWidth = screen->property("cardWidth").toDouble();
    const std::vector<int> keys = presses(columns);
    const Walk library = walk(window, clock, keys, [&] { return focusedName(window); });

    // The posts: each reaches the bridge as the core's poster hands it over; handled once the
    // bridge has told its listeners.
    std::vector<double> posts, parses, handling, toSync, syncs, renders;
    qint64 handled = -1;
    QObject::connect(bridge, &CoreBridge::event, [&](const QString& name, const QJsonValue&) {
        if (name == QLatin1String("pcgames")) handled = clock.nsecsElapsed();
    });
    for (int i = 1; i <= kPosts; ++i) {
        const QByteArray text = stateEvent(i * 0.9);
        QElapsedTimer parse;
        parse.start();
        const QJsonDocument bare = QJsonDocument::fromJson(text);
        parses.push_back(double(parse.nsecsElapsed()) / 1e6);
        if (!bare.isObject()) return 1;
        FrameWatch frames(window, clock);
        handled = -1;
        const qint64 since = clock.nsecsElapsed();
        bridge->receive(text);
        while (handled < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        vt::bench::Phases phases;
        posts.push_back(frames.next(since, handled, &phases));
        handling.push_back(phases.listeners);
        toSync.push_back(phases.polish);
        syncs.push_back(phases.sync);
        renders.push_back(phases.render);
        settle(std::max(0, kGapMs - int(double(clock.nsecsElapsed() - since) / 1e6)));
    }
    delete root;

    // The floors: a GridView of as many rectangles of the cards' size, moving by itself, and one
    // frame of it after one cell changes.
    QQuickWindow floorWindow;
    vt::bench::shownWindow(floorWindow);
    QQmlComponent floorComponent(&engine);
    floorComponent.setData(R"(
import QtQuick
GridView {
    property real card: 180
    property int tick: 0
    width: 1280 - 56 - 38; height: 720; clip: true; focus: true
    x: 56
    keyNavigationEnabled: true; highlightFollowsCurrentItem: false
    cellWidth: card + 18; cellHeight: card / 0.56 + 18
    model: 5000
    delegate: Rectangle {
        required property int index
        width: GridView.view.card; height: GridView.view.card / 0.56; radius: 10
        color: GridView.isCurrentItem ? "white" : (index === 0 && GridView.view.tick % 2 ? "#2A4A7A" : "#1B2838")
    }
})",
                           QUrl());
    auto* plain = qobject_cast<QQuickItem*>(floorComponent.create());
    if (!plain) {
        std::fprintf(stderr, "pc_library_keys: %s\n", qPrintable(floorComponent.errorString()));
        return 1;
    }
    plain->setProperty("card", cardWidth);
    plain->setParentItem(floorWindow.contentItem());
    plain->forceActiveFocus();
    settle(1500);
    const Walk floor =
        walk(floorWindow, clock, keys, [&] { return plain->property("currentIndex").toString(); });
    std::vector<double> frames;
    for (int i = 0; i < kPosts; ++i) {
        FrameWatch watch(floorWindow, clock);
        const qint64 since = clock.nsecsElapsed();
        plain->setProperty("tick", i + 1);
        frames.push_back(watch.next(since, clock.nsecsElapsed()));
        settle(kGapMs);
    }
    delete plain;

    report("library grid, key to frame", library.perPress);
    report("plain GridView floor, key to frame", floor.perPress);
    report("library, post to frame", posts);
    std::printf("pc_library_keys: library, post to frame: medians of the post's handling %.2f, "
                "then to the sync %.2f, sync %.2f, render %.2f (ms)\n",
                median(handling), median(toSync), median(syncs), median(renders));
    report("bare parse of each post", parses);
    report("plain GridView floor, one frame", frames);
    const double m = median(library.perPress), fm = median(floor.perPress);
    const double p = percentile(library.perPress, 0.95), fp = percentile(floor.perPress, 0.95);
    const double pm = median(posts), parse = median(parses), frame = median(frames);
    const bool keysMet = fm > 0 && fp > 0 && m <= 1.5 * fm && p <= 2.5 * fp && library.unmoved == 0;
    const bool postsMet = pm <= 2 * parse + frame;
    std::printf("pc_library_keys: %d games, %d columns of %.0f, %d presses that did not move, ends "
                "on %s\n",
                kGames, columns, cardWidth, library.unmoved, qPrintable(library.last));
    std::printf("pc_library_keys: keys: median ratio %.2f (target <= 1.5), p95 ratio %.2f (target "
                "<= 2.5): %s\n",
                fm > 0 ? m / fm : 0, fp > 0 ? p / fp : 0, keysMet ? "met" : "missed");
    std::printf("pc_library_keys: posts: median %.2f ms against 2 x parse %.2f + frame %.2f = "
                "%.2f ms: %s\n",
                pm, parse, frame, 2 * parse + frame, postsMet ? "met" : "missed");
    std::printf("pc_library_keys: load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
