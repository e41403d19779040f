// The phone companion's description of the screen (run it under Xvfb:
// `xvfb-run -a build-bench/bench/companion_walk`), on the Settings screen's Player page in a
// real window with the fake core:
// 1. the description built and compared with the last one sent, 500 runs, against a bare
//    recursive walk of the same item tree that only counts the items, the two taken in turn.
//    Targets: median <= 3 x the floor, p95 <= 4 x.
// 2. the page's own time from a "playerSettings" event to the next frame, over 40 chip presses
//    each way, while a phone mirrors it (the 300 ms description timer running) against the same
//    with no phone. Target: median <= 1.2 x.
// `companion_walk walk N` and `companion_walk floor N` run only N of one kind, for callgrind:
// `valgrind --tool=callgrind --toggle-collect='*runDescription*' companion_walk walk 50`.

// quick_focus.h, through input_wiring.h, needs the whole window type.
#include "frame_timing.h"
#include <QQuickWindow>

#include "bridge/core_bridge.h"
#include "features/companion/companion.h"
#include "features/companion/mirror.h"
#include "features/companion/program_pages.h"
#include "features/companion/quick_screen.h"
#include "features/settings/settings_screen.h"
#include "scene_buffers.h"
#include "shell/companion_wiring.h"
#include "shell/feature_root.h"
#include "shell/input_wiring.h"
#include "testing/quick_setup.h"
#include "theme/palette.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using vt::bench::FrameWatch;
using vt::bench::median;
using vt::bench::percentile;
using vt::bench::printFigures;
using vt::bench::settle;

constexpr int kRuns = 500;
// Presses for each side, with a phone and without, split over two rounds of 20.
constexpr int kPresses = 40;

// key and chip together form the item's objectName, as in "chip:subtitleSize:3"; key is also the
// field changed in the posted settings.
struct Press {
    const char* key;
    int chip;
    QJsonValue value;
};
// Ten entries, so a round of 20 presses goes through them exactly twice and each round starts at
// the first. Both sides therefore press the same chips in the same order; a length that doesn't
// divide 20 would break that.
const Press kCycle[] = {
    {"subtitleSize", 0, 32.0},        {"subtitleColor", 1, "#FFE45C"},
    {"subtitleBackground", 1, 0.5},   {"subtitlePosition", 2, 110.0},
    {"subtitleSize", 3, 72.0},        {"subtitleColor", 0, "#FFFFFF"},
    {"subtitleBackground", 0, 0.0},   {"subtitleLanguage", 5, "por"},
    {"audioLanguage", 1, "original"}, {"skipIntro", 1, "auto"},
};

// Depth first, the item itself before its children, hidden items included. The first match wins;
// null means that no item in the tree has the name.
QQuickItem* findItem(QQuickItem* in, const QString& name) {
    if (in->objectName() == name) return in;
    for (QQuickItem* child : in->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// The floor: the same tree walked, visible or not, each item counted.
[[gnu::noinline]] int countItems(QQuickItem* item) {
    int n = 1;
    for (QQuickItem* child : item->childItems())
        n += countItems(child);
    return n;
}

[[gnu::noinline]] int runFloor(QQuickItem* root) {
    return countItems(root);
}

// Kept out of line so that the function has a symbol of its own for callgrind's '*runDescription*'
// pattern to match. Returning the size gives callers a result to use.
[[gnu::noinline]] qsizetype runDescription(vt::companion::CompanionMirror& mirror) {
    return mirror.sendScreen().size();
}

// Wraps the event as JSON text and has the fake core post it. Callers then wait on a counter that
// the event's handler raises.
void postEvent(CoreBridge* core, const char* name, const QJsonObject& value) {
    const QJsonObject event{{"t", "e"}, {"n", name}, {"v", value}};
    core->call("fake.post", {{"texts", QJsonArray{QString::fromUtf8(
                                           QJsonDocument(event).toJson(QJsonDocument::Compact))}}});
}

// counter is a reference because the handlers that raise it run inside processEvents, on this
// thread. It returns once the counter has passed above.
void waitUntil(const int& counter, int above) {
    while (counter <= above)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

} // namespace

int main(int argc, char** argv) {
    // The basic loop renders on the GUI thread, so event handling and drawing take turns on one
    // thread. Qt reads the variable when the first window is made, so it has to be set before
    // that.
    qputenv("QSG_RENDER_LOOP", "basic");
    vt::host::choose_scene_buffers(vt::host::draws_in_software());
    QGuiApplication app(argc, argv);
    const char* only = argc > 1 ? argv[1] : nullptr;
    const int onlyRuns = argc > 2 ? std::atoi(argv[2]) : 50;
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();

    CoreBridge* core = CoreBridge::instance();
    qint64 arrivedNs = 0;
    int arrived = 0;
    int states = 0;
    // Registered before the core starts, so no event slips by. The stamp marks the event's arrival
    // in the bench and is where the frame times in part 2 start.
    core->on("playerSettings", [&](const QJsonValue&) {
        arrivedNs = clock.nsecsElapsed();
        ++arrived;
    });
    core->on("companionState", [&](const QJsonValue&) { ++states; });
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), QDir(dir.path()));
    vt::input::InputWiring::instance()->startInput();
    vt::shell::startCompanion();

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.setColor(Palette::instance()->bg());
    window.resize(1280, 720);
    window.show();
    vt::input::InputWiring::instance()->watch(&window);

    QJsonObject settings;
    postEvent(core, "playerSettings", settings);
    // The page is opened only once a first playerSettings event, still empty, has come through.
    waitUntil(arrived, 0);
    vt::settings::SettingsHolder::of(vt::programEnv()).open(6);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vantrel\nSettingsScreen { width: 1280; height: 720;"
                      " focus: true }\n",
                      QUrl());
    auto* screen = qobject_cast<QQuickItem*>(component.create());
    if (!screen) {
        std::fprintf(stderr, "companion_walk: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    // create() returns an item outside any scene. Without this parent it would be neither drawn
    // nor reached by the walks, which start at the window's contentItem.
    screen->setParentItem(window.contentItem());
    settle(600);
    // settle() gives no sign of whether the page loaded, so its item is looked up. Without it, the
    // walks would measure some other page.
    if (!findItem(screen, "playerSettings")) {
        std::fprintf(stderr, "companion_walk: the Player page did not open\n");
        return 1;
    }

    // The description as the timer builds it, sent through the program's core link.
    vt::companion::QuickScreen walker([&] { return window.contentItem(); });
    vt::companion::ProgramPages pages(vt::programEnv(), [] {});
    // Part 1 drives this mirror by hand. Part 2 uses the one that belongs to the running
    // Companion.
    vt::companion::CompanionMirror mirror(vt::programEnv().core, vt::programEnv().clock, walker,
                                          pages);
    const int items = runFloor(window.contentItem());
    const auto found = walker.find();
    std::printf("companion_walk: %d items; %zu boxes and %zu controls described\n", items,
                found.fields.size(), found.actions.size());

    if (only) {
        // Adding up and printing the results keeps the calls from being optimized away. Any word
        // other than "walk" runs the floor.
        qsizetype sink = 0;
        for (int n = 0; n < onlyRuns; ++n)
            sink += std::strcmp(only, "walk") == 0 ? runDescription(mirror)
                                                   : runFloor(window.contentItem());
        std::printf("companion_walk: %d runs of %s (%lld)\n", onlyRuns, only,
                    static_cast<long long>(sink));
        return 0;
    }

    std::vector<double> walks, floors;
    for (int n = 0; n < kRuns; ++n) {
        qint64 t0 = clock.nsecsElapsed();
        runDescription(mirror);
        // t1 both ends the description and starts the floor, so the two are timed back to back in
        // each run and load on the machine affects both alike.
        qint64 t1 = clock.nsecsElapsed();
        runFloor(window.contentItem());
        qint64 t2 = clock.nsecsElapsed();
        walks.push_back(double(t1 - t0) / 1e3);
        floors.push_back(double(t2 - t1) / 1e3);
    }
    const double wm = median(walks), fm = median(floors);
    const double wp = percentile(walks, 0.95), fp = percentile(floors, 0.95);
    std::printf("companion_walk: description median %.1f us, p95 %.1f us; floor median %.1f us, "
                "p95 %.1f us\n",
                wm, wp, fm, fp);
    std::printf("companion_walk: median %.2fx (target <= 3): %s; p95 %.2fx (target <= 4): %s\n",
                ratio(wm, fm), ratio(wm, fm) <= 3 ? "met" : "missed", ratio(wp, fp),
                ratio(wp, fp) <= 4 ? "met" : "missed");

    // 2. Chip presses with and without a phone, two rounds each, taken in turn.
    auto* list = findItem(screen, "settingsPageList");
    // The list's inner item, which moves as it scrolls. Positions mapped to it are on the same
    // scale as contentY.
    auto* listContent = list->property("contentItem").value<QQuickItem*>();
    // Scrolls just far enough to leave 10 px beside the item, within the list's ends. With a
    // height of 600 and contentY 0, a 40 px chip at y 700 ends at 740, past 590, so contentY
    // becomes 740 - 600 + 10 = 150.
    const auto showInList = [&](QQuickItem* item) {
        const double y = item->mapToItem(listContent, QPointF(0, 0)).y();
        const double top = list->property("contentY").toDouble(), height = list->height();
        const double end = list->property("contentHeight").toDouble() - height;
        if (y < top + 10)
            list->setProperty("contentY", std::max(0.0, y - 10));
        else if (y + item->height() > top + height - 10)
            list->setProperty("contentY", std::min(end, y + item->height() - height + 10));
    };
    vt::companion::Companion& companion = vt::companion::Companion::of(vt::programEnv());
    std::vector<double> withPhone, without;
    for (int round = 0; round < 4; ++round) {
        // Rounds 0 and 2 run without a phone, 1 and 3 with one, so slow drift over the run doesn't
        // fall on one side only.
        const bool phone = round % 2 == 1;
        postEvent(core, "companionState", QJsonObject{{"connected", phone ? 1 : 0}});
        // The second argument is copied at the call, so this waits for one event more than the
        // count so far: with states at 3, it returns at 4.
        waitUntil(states, states);
        if (companion.mirror()->mirroring() != phone) {
            std::fprintf(stderr, "companion_walk: the mirror did not follow the phone\n");
            return 1;
        }
        settle(400);
        for (int n = 0; n < kPresses / 2; ++n) {
            const Press& press = kCycle[(round * kPresses / 2 + n) % std::size(kCycle)];
            const QString name = QString("chip:%1:%2").arg(press.key).arg(press.chip);
            QQuickItem* chip = findItem(screen, name);
            if (!chip) {
                std::fprintf(stderr, "companion_walk: no %s\n", qPrintable(name));
                return 1;
            }
            chip->forceActiveFocus();
            showInList(chip);
            QMetaObject::invokeMethod(chip, "activated");
            // The settings build up over all rounds. Even presses send a number not sent before,
            // such as 104 for round 1, press 4, so the field really changes; odd ones send the
            // value from kCycle.
            settings[QString::fromLatin1(press.key)] =
                n % 2 ? press.value : QJsonValue(round * 100 + n);
            // Made before the event is posted, so that it is already watching when the resulting
            // frame comes.
            FrameWatch frames(window, clock);
            const int before = arrived;
            postEvent(core, "playerSettings", settings);
            // When this returns, the handler has stamped arrivedNs, so the time below runs from
            // the event's arrival and leaves out its way through the core.
            waitUntil(arrived, before);
            (phone ? withPhone : without).push_back(frames.next(arrivedNs, arrivedNs));
            // At 30 ms or more a press, a round of 20 lasts at least 600 ms, long enough for the
            // 300 ms description timer to fire among the presses.
            settle(30);
        }
    }
    postEvent(core, "companionState", QJsonObject{{"connected", 0}});
    printFigures("companion_walk", "event to frame, a phone mirroring", withPhone);
    printFigures("companion_walk", "event to frame, no phone", without);
    const double pm = median(withPhone), nm = median(without);
    std::printf("companion_walk: with a phone median %.2f ms, without %.2f ms, %.2fx (target <= "
                "1.2): %s\n",
                pm, nm, ratio(pm, nm), ratio(pm, nm) <= 1.2 ? "met" : "missed");
    // A parent item doesn't own its children, and create() left ownership here. The screen is
    // deleted while its engine and window still exist, since both go only when main returns.
    delete screen;
    return 0;
}
