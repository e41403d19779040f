// The retro settings screen open on an Advanced page while 200 "retroSettings" events arrive one
// after the other, each the whole state (19 Advanced rows in 6 sections, 7 shaders, a library
// system) with one value changed, in a real window (run it under Xvfb: `xvfb-run -a -s "-screen
// 0 1280x720x24" build-bench/bench/retro_settings_events`). Each event enters through the core
// bridge's receive port, as the core posts it; each figure is the time from there to the next
// frame drawn. The floor, in the same run and window size: a plain ListView of the same 19 rows
// rebuilt from the same JSON text per event. Targets: median ≤ 2 × and p95 ≤ 3 × the floor's.

#include "bench_screen.h"
#include "bridge/core_bridge.h"
#include "features/games/retro_route_kinds.h"
#include "frame_bench.h"
#include "shell/input_wiring.h"
#include "shell/nav.h"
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

using vt::bench::median;
using vt::bench::percentile;
using vt::bench::settle;

// With 200 figures, about ten lie above the 95th percentile, so one stray slow frame doesn't
// settle p95. Both loops in main run this many events, which keeps the two medians and the two
// p95s comparable.
constexpr int kEvents = 200;

// A choice is a two-element array, the value first and the label second, in the order given.
// Values stay strings even when they look like numbers, as the defaults do. The floor's delegate
// reads the label as choices[0][1], so swapping the two would put raw values on its rows.
QJsonArray choices(std::initializer_list<std::pair<const char*, const char*>> list) {
    QJsonArray out;
    for (auto [value, label] : list)
        out.append(QJsonArray{value, label});
    return out;
}

// Called without choices, the row is a plain switch with "true" or "false" as its default. The
// "choices" key is written even then, as an empty array, so a reader can ask for its length
// without first testing that it exists.
QJsonObject advancedRow(const char* section, const char* key, const char* label, const char* def,
                        QJsonArray choices = {}) {
    return {{"section", section}, {"key", key},
            {"label", label},     {"help", "What it does, in a sentence or two."},
            {"default", def},     {"choices", choices}};
}

// Builds the whole state anew from n alone, so the same n gives the same text. Only "ra" depends
// on n; the rows, the shaders and the library system are equal in all events.
QJsonObject settingsState(int n) {
    // Rows of one section stand side by side: 8 in Picture, 1 in Lag, 5 in Sound, 1 in Controls, 3
    // in Rewind and fast-forward and 1 in Saving, 19 in all. Where a row has choices, its default
    // is spelt exactly as one of their values ("0.005", not "0.0050"), since both are text.
    const QJsonArray advanced{
        advancedRow("Picture", "video_smooth", "Smooth pixels", "false"),
        advancedRow("Picture", "video_scale_integer", "Whole-number scaling", "false"),
        advancedRow("Picture", "video_vsync", "Vsync", "true"),
        advancedRow("Picture", "aspect_ratio_index", "Shape", "22",
                    choices({{"22", "From the game"},
                             {"0", "4:3"},
                             {"15", "8:7"},
                             {"21", "Square pixels"},
                             {"1", "16:9"},
                             {"24", "Stretch to fill"}})),
        advancedRow("Picture", "video_crop_overscan", "Hide the rough edges", "true"),
        advancedRow(
            "Picture", "video_rotation", "Turn the picture", "0",
            choices(
                {{"0", "Normal"}, {"1", "90° left"}, {"2", "Upside down"}, {"3", "90° right"}})),
        advancedRow("Picture", "video_allow_rotate", "Upright arcade games", "true"),
        advancedRow(
            "Picture", "video_black_frame_insertion", "Black frame insertion", "0",
            choices({{"0", "Off"}, {"1", "1 frame"}, {"2", "2 frames"}, {"3", "3 frames"}})),
        advancedRow("Lag", "video_max_swapchain_images", "Frames waiting for the screen", "3",
                    choices({{"2", "2"}, {"3", "3"}, {"4", "4"}})),
        advancedRow("Sound", "audio_volume", "Volume", "0",
                    choices({{"-12", "−12 dB"},
                             {"-6", "−6 dB"},
                             {"-3", "−3 dB"},
                             {"0", "Normal"},
                             {"3", "+3 dB"},
                             {"6", "+6 dB"}})),
        advancedRow("Sound", "audio_latency", "Sound buffer", "64",
                    choices({{"32", "32 ms"},
                             {"48", "48 ms"},
                             {"64", "64 ms"},
                             {"96", "96 ms"},
                             {"128", "128 ms"}})),
        advancedRow("Sound", "audio_sync", "Pace the game by its sound", "true"),
        advancedRow(
            "Sound", "audio_rate_control_delta", "Sound speed matching", "0.005",
            choices({{"0", "Off"}, {"0.002", "Gentle"}, {"0.005", "Normal"}, {"0.01", "Strong"}})),
        advancedRow("Sound", "audio_max_timing_skew", "Match the game to the screen", "0.05",
                    choices({{"0", "Never"},
                             {"0.02", "Up to 2%"},
                             {"0.05", "Up to 5%"},
                             {"0.1", "Up to 10%"}})),
        advancedRow("Controls", "input_analog_deadzone", "Stick dead zone", "0",
                    choices({{"0", "None"},
                             {"0.05", "5%"},
                             {"0.1", "10%"},
                             {"0.15", "15%"},
                             {"0.2", "20%"},
                             {"0.3", "30%"}})),
        advancedRow("Rewind and fast-forward", "rewind_buffer_size", "Rewind memory", "20971520",
                    choices({{"10485760", "10 MB"},
                             {"20971520", "20 MB"},
                             {"52428800", "50 MB"},
                             {"104857600", "100 MB"}})),
        advancedRow(
            "Rewind and fast-forward", "rewind_granularity", "Rewind steps", "1",
            choices({{"1", "Every frame"}, {"2", "Every 2 frames"}, {"4", "Every 4 frames"}})),
        advancedRow("Rewind and fast-forward", "slowmotion_ratio", "Slow motion speed", "3",
                    choices({{"2", "½ speed"}, {"3", "⅓ speed"}, {"4", "¼ speed"}})),
        advancedRow("Saving", "autosave_interval", "Write the game's own saves", "10",
                    choices({{"5", "Every 5 s"},
                             {"10", "Every 10 s"},
                             {"30", "Every 30 s"},
                             {"60", "Every minute"},
                             {"0", "Only on quit"}})),
    };
    QJsonArray shaders;
    for (const char* id :
         {"off", "zfast-crt", "snes-crt", "crt-geom", "crt-easymode", "crt-lottes", "crt-hyllian"})
        shaders.append(QJsonObject{{"id", id}, {"name", id}, {"preset", ""}, {"about", "A look."}});
    // One value changes each event, as a setting changed elsewhere would.
    const char* volumes[] = {"-6", "0", "3"};
    // The smooth value alternates with n % 2 and the volume walks its list with n % 3: n = 1 gives
    // "true" and "0", n = 2 gives "false" and "3", n = 3 gives "true" and "-6". The pair repeats
    // after six events, and two neighbouring events are never equal, so each one brings the screen
    // something new.
    return {{"ra", QJsonObject{{"video_smooth", n % 2 ? "true" : "false"},
                               {"audio_volume", volumes[n % 3]}}},
            {"systems", QJsonObject{}},
            {"librarySystems", QJsonArray{QJsonObject{{"id", "snes"}, {"name", "Super Nintendo"}}}},
            {"shaders", shaders},
            {"pads", 1},
            {"updating", QJsonValue()},
            {"updatedAt", QJsonValue()},
            {"setupRoles", QJsonArray{}},
            {"speedTests", QJsonArray{}},
            {"advanced", advanced}};
}

// Both timed callbacks call this inside themselves, so building and writing out the JSON weighs on
// the screen and on the floor alike.
QByteArray eventText(int n) {
    return QJsonDocument(QJsonObject{{"t", "e"}, {"n", "retroSettings"}, {"v", settingsState(n)}})
        .toJson(QJsonDocument::Compact);
}

// The percentile is asked for as a fraction, 0.95 for p95. Main works out the same two numbers
// again for its ratios, so a change of percentile has to be made in both places.
void report(const char* what, const std::vector<double>& figures) {
    vt::bench::printFigures("retro_settings_events", what, figures);
    std::printf("retro_settings_events: %s: median %.2f ms, p95 %.2f ms\n", what, median(figures),
                percentile(figures, 0.95));
}

} // namespace

int main(int argc, char** argv) {
    // Comes ahead of the application object because Qt takes some rendering choices only before
    // that exists.
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    // The script is put into the directory first, then the core is started with that same
    // directory.
    vt::testing::useFakeCoreScript(QDir(dir.path()), {});
    vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), QDir(dir.path()));
    CoreBridge* bridge = CoreBridge::instance();
    // State 0 arrives before the screen exists, so the screen opens on a full state and the loop
    // below times updates, not the first fill. The wait gives the event loop time to drain the
    // bridge's inbox.
    bridge->receive(eventText(0));
    settle(200);

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, vt::testing::treePath(VT_DATA_DIR));
    QQuickWindow window;
    vt::bench::watchedWindow(window);
    // The route has to be on top of the stack before the screen is made, because the QML below
    // binds its route to Nav.top.
    Nav::instance()->reset(AppTab::games);
    Nav::instance()->push(Nav::instance()->route(RouteKind::retroSettings, {{"page", 2}}));
    QQuickItem* root = vt::bench::showScreen(
        engine, window, "RetroSettingsScreen { anchors.fill: parent; route: Nav.top }",
        "retro_settings_events");
    if (!root) return 1;
    // A longer wait, so that work left over from opening the screen doesn't land in the first
    // figures.
    settle(1500);

    std::vector<double> screen;
    // Starts at 1 because state 0 is already on the screen.
    for (int n = 1; n <= kEvents; ++n) {
        // The bridge drains its inbox on the GUI thread: the frame after that shows the event.
        const auto post = [&] { bridge->receive(eventText(n)); };
        screen.push_back(vt::bench::toFrame(window, clock, post).ms);
        // A pause between events lets what one of them left behind finish before the next is
        // timed.
        settle(10);
    }
    // The settings screen goes before the floor is timed, so it can't take GUI thread time from
    // it, and before the engine and window it lives in are destroyed.
    delete root;

    // The floor: the same rows in a plain ListView, rebuilt from the same text per event.
    QQuickWindow floorWindow;
    floorWindow.resize(1280, 720);
    floorWindow.show();
    QQmlComponent floorComponent(&engine);
    // A row takes 56 pixels and 8 of spacing, so in a height of 720 twelve rows are in view (the
    // twelfth starts at 704) and the list builds delegates for those and its cache buffer. The
    // model is a bare array, so assigning rows replaces all of it and the delegates are made
    // again.
    floorComponent.setData(R"(
import QtQuick
ListView {
    width: 980; height: 720; spacing: 8
    property var rows: []
    model: rows
    delegate: Rectangle {
        required property var modelData
        width: 980; height: 56; radius: 12; color: "#15171C"
        Text { x: 16; y: 8; text: parent.modelData.label; color: "white" }
        Text { x: 16; y: 30; text: parent.modelData.help; color: "grey" }
        Text { anchors.right: parent.right; anchors.rightMargin: 16; y: 18; color: "grey"
               text: parent.modelData.choices.length > 0 ? parent.modelData.choices[0][1] : "" }
    }
})",
                           QUrl());
    auto* plain = qobject_cast<QQuickItem*>(floorComponent.create());
    if (!plain) {
        std::fprintf(stderr, "retro_settings_events: %s\n",
                     qPrintable(floorComponent.errorString()));
        return 1;
    }
    // This sets the visual parent only. The item still belongs to main, which deletes it at the
    // end, before the window goes.
    plain->setParentItem(floorWindow.contentItem());
    settle(1000);
    std::vector<double> floor;
    for (int n = 1; n <= kEvents; ++n) {
        // Parses the full event, as a receiver must, then takes just the Advanced rows from it.
        // The list is still empty at n = 1, so that event is a first fill and the other 199 are
        // rebuilds.
        const auto rebuild = [&] {
            const QJsonObject event = QJsonDocument::fromJson(eventText(n)).object();
            plain->setProperty(
                "rows", event.value("v").toObject().value("advanced").toArray().toVariantList());
        };
        floor.push_back(vt::bench::toFrame(floorWindow, clock, rebuild).ms);
        settle(10);
    }

    report("settings screen, event to frame", screen);
    report("plain ListView floor, event to frame", floor);
    const double m = median(screen), fm = median(floor);
    const double p = percentile(screen, 0.95), fp = percentile(floor, 0.95);
    // A floor of zero counts as missed and prints a ratio of 0, which also avoids dividing by it.
    // With floor figures of 4 ms and 5 ms, a screen at 7 ms and 16 ms passes on the median (1.75)
    // but misses on p95 (3.2).
    const bool met = fm > 0 && fp > 0 && m <= 2 * fm && p <= 3 * fp;
    std::printf("retro_settings_events: %d events; median ratio %.2f (target <= 2), p95 ratio %.2f "
                "(target <= 3): %s\n",
                kEvents, fm > 0 ? m / fm : 0, fp > 0 ? p / fp : 0, met ? "met" : "missed");
    delete plain;
    // A missed target still exits with 0; the verdict is in the printed line. Exit code 1 means
    // that the screen or the plain list couldn't be made.
    return 0;
}
