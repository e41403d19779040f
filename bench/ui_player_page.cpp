// The player settings page answering chip presses: 40 presses on its chips, each followed by
// the "playerSettings" event the core would publish, posted by the fake core to the page in a
// real window, in a list that scrolls the pressed chip into view as the settings screen does
// (run it under Xvfb: `xvfb-run -a build-bench/bench/ui_player_page`). Each figure
// is the time from the event reaching the interface to the next frame drawn. The floor, in the
// same run: the same events bound to one Text on a bare page. Targets: median ≤ 1.5 × the
// floor, no frame over 16 ms, and the pressed chip keeps the focus.

// quick_focus.h, through input_wiring.h, needs the whole window type.
#include "frame_bench.h"
#include <QQuickWindow>

#include "bridge/core_bridge.h"
#include "shell/input_wiring.h"
#include "state/appstate.h"
#include "testing/quick_setup.h"
#include "theme/palette.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using vt::bench::FrameWatch;
using vt::bench::median;
using vt::bench::nextFrame;
using vt::bench::Phases;
using vt::bench::printFigures;
using vt::bench::settle;

constexpr int kPresses = 40;

// The chips pressed in turn, and the value the core then stores for each.
struct Press {
    const char* key;
    int chip;
    QJsonValue value;
};
const Press kCycle[] = {
    {"subtitleSize", 0, 32.0},        {"subtitleColor", 1, "#FFE45C"},
    {"subtitleBackground", 1, 0.5},   {"subtitlePosition", 2, 110.0},
    {"subtitleSize", 3, 72.0},        {"subtitleColor", 0, "#FFFFFF"},
    {"subtitleBackground", 0, 0.0},   {"subtitleLanguage", 5, "por"},
    {"audioLanguage", 1, "original"}, {"skipIntro", 1, "auto"},
};

// Posts one "playerSettings" event through the fake core and waits until it has arrived.
void postSettings(CoreBridge* core, const QJsonObject& settings, const int& arrived) {
    const QJsonObject event{{"t", "e"}, {"n", "playerSettings"}, {"v", settings}};
    const int before = arrived;
    core->call("fake.post", {{"texts", QJsonArray{QString::fromUtf8(
                                           QJsonDocument(event).toJson(QJsonDocument::Compact))}}});
    while (arrived == before)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

QQuickItem* make(QQmlEngine& engine, QQuickWindow& window, const char* qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        std::fprintf(stderr, "ui_player_page: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParentItem(window.contentItem());
    return item;
}

// The pages' controls sit in delegates: searched in the visual tree.
QQuickItem* findItem(QQuickItem* in, const QString& name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* child : in->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

void print(const char* what, const std::vector<double>& figures) {
    printFigures("ui_player_page", what, figures);
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();

    // The moment each event reaches the interface: this listener is the first of its name.
    CoreBridge* core = CoreBridge::instance();
    qint64 arrivedNs = 0;
    int arrived = 0;
    core->on("playerSettings", [&](const QJsonValue&) {
        arrivedNs = clock.nsecsElapsed();
        ++arrived;
    });
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), QDir(dir.path()));
    vt::input::InputWiring::instance()->startInput();

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    // The app's window colour: the settings cards' flat colour is mixed over it.
    window.setColor(Palette::instance()->bg());
    window.resize(1280, 1400);
    window.show();
    vt::input::InputWiring::instance()->watch(&window);

    QJsonObject settings;
    postSettings(core, settings, arrived);
    // As on the settings screen: the page in a list that scrolls the focused control into view
    // and tells the page which part of it shows.
    QQuickItem* page =
        make(engine, window,
             "import QtQuick\nimport Vantrel\n"
             "Flickable { id: list; x: 40; width: 1200; height: 1400; clip: true\n"
             "  contentHeight: settings.height\n"
             "  PlayerSettings { id: settings; width: list.width; focus: true\n"
             "    viewTop: list.contentY; viewBottom: list.contentY + list.height }\n"
             "}\n");
    if (!page) return 1;
    auto* listContent = page->property("contentItem").value<QQuickItem*>();
    const auto showInList = [&](QQuickItem* item) {
        const double y = item->mapToItem(listContent, QPointF(0, 0)).y();
        const double top = page->property("contentY").toDouble(), height = page->height();
        const double end = page->property("contentHeight").toDouble() - height;
        if (y < top + 10)
            page->setProperty("contentY", std::max(0.0, y - 10));
        else if (y + item->height() > top + height - 10)
            page->setProperty("contentY", std::min(end, y + item->height() - height + 10));
    };
    settle(400);

    std::vector<double> perEvent;
    std::vector<Phases> phases(kPresses);
    int focusKept = 0;
    for (int n = 0; n < kPresses; ++n) {
        const Press& press = kCycle[n % std::size(kCycle)];
        const QString name = QString("chip:%1:%2").arg(press.key).arg(press.chip);
        QQuickItem* chip = findItem(page, name);
        if (!chip) {
            std::fprintf(stderr, "ui_player_page: no %s\n", qPrintable(name));
            return 1;
        }
        chip->forceActiveFocus();
        showInList(chip);
        QMetaObject::invokeMethod(chip, "activated");
        settings[QString::fromLatin1(press.key)] = press.value;
        FrameWatch frames(window, clock);
        postSettings(core, settings, arrived);
        perEvent.push_back(frames.next(arrivedNs, arrivedNs, &phases[size_t(n)]));
        focusKept += chip->hasActiveFocus() && chip->property("selected").toBool();
        settle(30);
    }
    // The same page redrawn with nothing changed: what its frame costs by itself.
    std::vector<double> idle;
    for (int n = 0; n < 10; ++n) {
        const qint64 since = clock.nsecsElapsed();
        idle.push_back(nextFrame(window, clock, since));
        settle(30);
    }
    page->setVisible(false);

    // The floor: the same events bound to one Text on a bare page.
    QQuickItem* plain =
        make(engine, window,
             "import QtQuick\nimport Vantrel\nText { color: \"white\"; font.pixelSize: 20;"
             " text: JSON.stringify(AppState.playerSettings) }\n");
    if (!plain) return 1;
    settle(200);
    std::vector<double> floor;
    for (int n = 0; n < kPresses; ++n) {
        const Press& press = kCycle[n % std::size(kCycle)];
        settings[QString::fromLatin1(press.key)] = n % 2 ? press.value : QJsonValue(n);
        FrameWatch frames(window, clock);
        postSettings(core, settings, arrived);
        floor.push_back(frames.next(arrivedNs));
        settle(30);
    }

    print("event to next frame", perEvent);
    std::printf("ui_player_page: of which listeners and polish / sync / render (ms):");
    for (const Phases& p : phases)
        std::printf(" %.1f/%.1f/%.1f", p.polish, p.sync, p.render);
    std::printf("\n");
    print("the page redrawn unchanged", idle);
    print("floor, one Text", floor);
    const double m = median(perEvent), f = median(floor);
    const double worst = *std::max_element(perEvent.begin(), perEvent.end());
    std::printf("ui_player_page: median %.2f ms, floor %.2f ms, ratio %.2f (target <= 1.5): %s\n",
                m, f, f > 0 ? m / f : 0, f > 0 && m <= 1.5 * f ? "met" : "missed");
    std::printf(
        "ui_player_page: slowest frame %.2f ms (target <= 16): %s; the floor's slowest %.2f ms\n",
        worst, worst <= 16 ? "met" : "missed", *std::max_element(floor.begin(), floor.end()));
    std::printf("ui_player_page: the pressed chip kept the focus and showed selected %d of %d\n",
                focusKept, kPresses);
    delete plain;
    delete page;
    return 0;
}
