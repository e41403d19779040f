// The button editor under load: a remote with 100 buttons open in the editor in a real window
// (run it under Xvfb: `xvfb-run -a -s "-screen 0 1280x720x24" build/bench/ui_button_editor`),
// the fake core posting 100 "remotes" events that each change one binding. Each figure is the
// time from the event reaching the interface to the next frame drawn. The floor, in the same
// run: the same events, each replacing the model of a bare ListView of 100 plain rows. Target:
// median ≤ 1.5 × the floor's and p95 ≤ 2 × the floor's p95, the focused row keeping the focus.

#include "bridge/core_bridge.h"
#include "frame_bench.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using vt::bench::FrameWatch;
using vt::bench::median;
using vt::bench::percentile;
using vt::bench::settle;

constexpr int kButtons = 100;
constexpr const char* kActions[] = {"up", "down", "menu", "mute", "search", "home", "none"};

// The remote with every button bound as in round `round` (button i changes in round i).
QString remotesEvent(int round) {
    QJsonArray buttons;
    for (int i = 0; i < kButtons; ++i) {
        const bool changed = i < round;
        buttons.append(QJsonObject{{"code", QString("KEY_%1").arg(i)},
                                   {"label", QString("Button %1").arg(i)},
                                   {"action", changed ? kActions[i % 7] : "select"},
                                   {"defaultAction", "select"},
                                   {"custom", changed}});
    }
    const QJsonObject device{{"id", "r"},
                             {"name", "Bench remote"},
                             {"vendor", 1},
                             {"product", 2},
                             {"bus", "usb"},
                             {"connected", true},
                             {"readable", true},
                             {"remote", true},
                             {"remoteChoice", QJsonValue()},
                             {"profile", QJsonValue()},
                             {"customized", round > 0},
                             {"buttons", buttons}};
    const QJsonObject event{
        {"t", "e"},
        {"n", "remotes"},
        {"v", QJsonObject{{"devices", QJsonArray{device}}, {"learning", QJsonValue()}}}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

// Runs the event loop until `arrived` has moved past `before`.
[[gnu::noinline]] void awaitEvent(const int& arrived, int before) {
    while (arrived == before)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

QString focusedName(QQuickWindow& window) {
    return window.activeFocusItem() ? window.activeFocusItem()->objectName() : QString();
}

} // namespace

int main(int argc, char** argv) {
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();

    // The moment each event reaches the interface: this listener is the first of "remotes".
    CoreBridge* core = CoreBridge::instance();
    qint64 arrivedNs = 0;
    int arrived = 0;
    std::function<void()> floorStep;
    core->on("remotes", [&](const QJsonValue&) {
        arrivedNs = clock.nsecsElapsed();
        ++arrived;
        if (floorStep) floorStep();
    });
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), QDir(dir.path()));
    vt::testing::startProgramInput();
    auto post = [&](const QString& text) {
        const int before = arrived;
        core->call("fake.post", {{"texts", QJsonArray{text}}});
        awaitEvent(arrived, before);
    };
    post(remotesEvent(0));

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    vt::testing::watchWindow(&window);
    QQmlComponent editorComponent(&engine);
    editorComponent.setData(
        "import QtQuick\nimport Vantrel\nItem { width: 1280; height: 720\n"
        "  ButtonEditorDialog { anchors.centerIn: parent; deviceId: \"r\" } }\n",
        QUrl());
    std::unique_ptr<QQuickItem> editor(qobject_cast<QQuickItem*>(editorComponent.create()));
    if (!editor) {
        std::fprintf(stderr, "ui_button_editor: %s\n", qPrintable(editorComponent.errorString()));
        return 1;
    }
    editor->setParentItem(window.contentItem());
    settle(400);
    // The focus on the third row, as the arrows would leave it.
    QQuickItem* row = findItem(editor.get(), "button:KEY_2");
    if (!row) {
        std::fprintf(stderr, "ui_button_editor: no row KEY_2\n");
        return 1;
    }
    row->forceActiveFocus();
    settle(200);
    // Registered after remote input's own listener (and so after the editor's update): the
    // moment the event is handled.
    qint64 handledNs = -1;
    core->on("remotes", [&](const QJsonValue&) { handledNs = clock.nsecsElapsed(); });

    // The floor: a bare ListView of 100 plain rows whose model each event replaces.
    QQmlComponent plainComponent(&engine);
    plainComponent.setData("import QtQuick\nListView { width: 560; height: 360; spacing: 2\n"
                           "  delegate: Text { required property string display; text: display;"
                           " height: 48; color: \"white\" } }\n",
                           QUrl());
    std::unique_ptr<QQuickItem> plain(qobject_cast<QQuickItem*>(plainComponent.create()));
    plain->setParentItem(window.contentItem());
    plain->setVisible(false);
    std::vector<std::unique_ptr<QStringListModel>> models;
    int round = 0;
    bool floorTurn = false;
    floorStep = [&] {
        if (!floorTurn) return;
        QStringList rows;
        for (int i = 0; i < kButtons; ++i)
            rows << QString("Button %1  %2").arg(i).arg(i < round ? kActions[i % 7] : "select");
        models.push_back(std::make_unique<QStringListModel>(rows));
        plain->setProperty("model",
                           QVariant::fromValue(static_cast<QObject*>(models.back().get())));
    };

    // Each round measures the editor, then the floor, on the same event, so that both see the
    // same load on a shared machine. The editor is hidden by opacity, which keeps its focus.
    std::vector<double> perEvent, floor;
    std::vector<vt::bench::Phases> phases, floorPhases;
    auto measure = [&](std::vector<double>& figures, std::vector<vt::bench::Phases>& parts) {
        FrameWatch frames(window, clock);
        post(remotesEvent(round));
        parts.emplace_back();
        figures.push_back(frames.next(arrivedNs, handledNs, &parts.back()));
    };
    for (round = 1; round <= kButtons; ++round) {
        floorTurn = false;
        editor->setOpacity(1);
        plain->setVisible(false);
        settle(20);
        measure(perEvent, phases);
        floorTurn = true;
        editor->setOpacity(0);
        plain->setVisible(true);
        settle(20);
        measure(floor, floorPhases);
    }
    const bool kept = row->hasActiveFocus() && focusedName(window) == "button:KEY_2";
    floorStep = nullptr;

    const double m = median(perEvent), f = median(floor);
    const double p = percentile(perEvent, 0.95), fp = percentile(floor, 0.95);
    vt::bench::printFigures("ui_button_editor", "event to next frame", perEvent);
    vt::bench::printFigures("ui_button_editor", "plain ListView, model replaced", floor);
    for (const auto* run : {&phases, &floorPhases}) {
        std::vector<double> listeners, polish, sync, render;
        for (const auto& p : *run) {
            listeners.push_back(p.listeners);
            polish.push_back(p.polish);
            sync.push_back(p.sync);
            render.push_back(p.render);
        }
        std::printf("ui_button_editor: %s, medians of listeners / polish / sync / render (ms): "
                    "%.2f / %.2f / %.2f / %.2f\n",
                    run == &phases ? "editor" : "floor", median(listeners), median(polish),
                    median(sync), median(render));
    }
    const bool met = f > 0 && m <= 1.5 * f && fp > 0 && p <= 2 * fp && kept;
    std::printf("ui_button_editor: median %.2f ms, floor %.2f ms, ratio %.2f (target <= 1.5); "
                "p95 %.2f ms, floor p95 %.2f ms, ratio %.2f (target <= 2); focus %s: %s\n",
                m, f, f > 0 ? m / f : 0, p, fp, fp > 0 ? p / fp : 0, kept ? "kept" : "lost",
                met ? "met" : "missed");
    return 0;
}
