// Arrow keys across the retro library's grid: 2,000 games over 19 systems posted by the fake core
// to the retro screen in a real window (run it under Xvfb: `xvfb-run -a -s "-screen 0
// 1280x720x24" build-bench/bench/retro_grid_keys`). The library opens on "All games" with the
// first tile focused; then 200 presses walk the grid row by row (Right along a row, Down, Left
// back, Down, ...), one every 40 ms, each through the program's own input wiring. Each figure is
// the time from the key event to the next frame drawn, which shows the new focus and the details
// panel of the new selection. The floor, in the same run and window: a plain GridView of the
// same number of cells of the same size, a rectangle in each, moving by its own key navigation.
// Targets: median ≤ 1.5 × and p95 ≤ 2.5 × the floor's.

#include "bench_screen.h"
#include "bridge/core_bridge.h"
#include "features/games/retro_data.h"
#include "frame_bench.h"
#include "key_walk.h"
#include "shell/input_wiring.h"
#include "shell/nav.h"
#include "testing/key_focus.h"
#include "testing/quick_setup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using vt::bench::KeyWalk;
using vt::bench::median;
using vt::bench::percentile;
using vt::bench::settle;
using vt::testing::focused;

constexpr int kGames = 2000;
constexpr int kSystems = 19;
constexpr int kPresses = 200;
constexpr int kPressGapMs = 40;
// The grid's width in the 1280 window: less the margins (80), the rail (250) and the details
// panel (360).
constexpr double kGridWidth = 1280 - 80 - 250 - 360;

QJsonObject retroState() {
    static const char* systems[kSystems] = {"nes", "snes",    "n64", "vb",  "gb",     "gbc", "gba",
                                            "nds", "genesis", "sms", "gg",  "segacd", "32x", "psx",
                                            "psp", "arcade",  "pce", "ngp", "ws"};
    QJsonArray games;
    for (int i = 0; i < kGames; ++i) {
        const QString system = QString::fromLatin1(systems[i % kSystems]);
        games.append(QJsonObject{{"id", QString("g%1").arg(i, 4, 10, QLatin1Char('0'))},
                                 {"title", QString("Game %1").arg(i, 4, 10, QLatin1Char('0'))},
                                 {"system", system},
                                 {"systemName", system.toUpper()},
                                 {"year", 1985 + i % 20},
                                 {"genre", "Platform"},
                                 {"description", "A game."},
                                 {"sessions", i % 3},
                                 {"seconds", i * 7},
                                 {"lastPlayed", i % 3 ? 1700000000000LL + i : 0}});
    }
    return {{"installed", true},
            {"folders", QJsonArray{"/roms"}},
            {"scanning", false},
            {"games", games},
            {"stats", QJsonObject{}}};
}

// The snake across the grid: Right along a row, Down, Left back, Down, ...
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

void report(const char* what, const KeyWalk& w) {
    vt::bench::printFigures("retro_grid_keys", what, w.perPress);
    vt::bench::printPhaseMedians("retro_grid_keys", what, w.phases);
    std::printf("retro_grid_keys: %s: median %.2f ms, p95 %.2f ms, presses that did not move %d, "
                "ends on %s\n",
                what, median(w.perPress), percentile(w.perPress, 0.95), w.unmoved,
                qPrintable(w.last));
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();

    vt::testing::useFakeCoreScript(QDir(dir.path()), {});
    vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), QDir(dir.path()));
    const QJsonObject event{{"t", "e"}, {"n", "retro"}, {"v", retroState()}};
    CoreBridge::instance()->call(
        "fake.post",
        {{"texts",
          QJsonArray{QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact))}}});

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, vt::testing::treePath(VT_DATA_DIR));
    QQuickWindow window;
    vt::input::InputWiring& wiring = vt::bench::watchedWindow(window);
    Nav::instance()->reset(AppTab::games);
    Nav::instance()->push(Nav::instance()->route(RouteKind::games, {{"section", "retro"}}));
    QQuickItem* root = vt::bench::showScreen(
        engine, window, "RetroScreen { anchors.fill: parent; route: Nav.top }", "retro_grid_keys");
    if (!root) return 1;
    settle(1500);
    // The library on "All games", as a channel key opens it from the home; the first tile takes
    // the focus.
    wiring.input().runByName("channelUp", "remote");
    settle(1500);
    if (!focused(window).startsWith("retroTile_")) {
        std::fprintf(stderr, "retro_grid_keys: the focus is on \"%s\", not on a tile\n",
                     qPrintable(focused(window)));
        return 1;
    }
    const vt::games::GridLayout layout = vt::games::gridLayout(kGridWidth);
    const std::vector<int> keys = presses(layout.columns);
    const KeyWalk library =
        vt::bench::walkKeys(window, clock, keys, kPressGapMs, [&] { return focused(window); });
    delete root;

    // The floor: a GridView of as many rectangles of the tiles' size, moving by itself.
    QQuickWindow floorWindow;
    vt::bench::shownWindow(floorWindow);
    QQmlComponent floorComponent(&engine);
    floorComponent.setData(R"(
import QtQuick
GridView {
    property real tile: 100
    property real pitch: 160
    width: 590; height: 720 - 92; clip: true; focus: true
    leftMargin: 28; rightMargin: 24; topMargin: 10; bottomMargin: 96
    keyNavigationEnabled: true; highlightFollowsCurrentItem: false
    cellWidth: tile + 14; cellHeight: pitch
    model: 2000
    delegate: Rectangle {
        required property int index
        width: GridView.view.tile; height: GridView.view.tile; radius: 10
        color: GridView.isCurrentItem ? "white" : "#4A2A7A"
    }
})",
                           QUrl());
    auto* plain = qobject_cast<QQuickItem*>(floorComponent.create());
    if (!plain) {
        std::fprintf(stderr, "retro_grid_keys: %s\n", qPrintable(floorComponent.errorString()));
        return 1;
    }
    plain->setProperty("tile", layout.tile);
    plain->setProperty("pitch", layout.pitch);
    plain->setParentItem(floorWindow.contentItem());
    plain->forceActiveFocus();
    settle(1500);
    const KeyWalk floor = vt::bench::walkKeys(floorWindow, clock, keys, kPressGapMs, [&] {
        return plain->property("currentIndex").toString();
    });

    report("library grid, key to frame", library);
    report("plain GridView floor, key to frame", floor);
    const double m = median(library.perPress), fm = median(floor.perPress);
    const double p = percentile(library.perPress, 0.95), fp = percentile(floor.perPress, 0.95);
    const bool met = fm > 0 && fp > 0 && m <= 1.5 * fm && p <= 2.5 * fp && library.unmoved == 0;
    std::printf("retro_grid_keys: %d games, %d columns of %.0f; median ratio %.2f (target <= "
                "1.5), p95 ratio %.2f (target <= 2.5): %s\n",
                kGames, layout.columns, layout.tile, fm > 0 ? m / fm : 0, fp > 0 ? p / fp : 0,
                met ? "met" : "missed");
    delete plain;
    return 0;
}
