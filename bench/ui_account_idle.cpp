// The Account page idle in its link view: the countdown ticking once a second for a minute
// with the fake core (run it under Xvfb: `xvfb-run -a -s "-screen 0 1280x720x24"
// build/bench/ui_account_idle [seconds]`). Figures: the process's CPU time and the frames
// drawn. The floor, in the same run and the same window: the page's own picture (grabbed from
// the window once the page has settled) drawn as one image, and over it one Text that a 1-second
// Timer changes. Qt Quick's OpenGL renderer draws the whole window at every frame, and under
// llvmpipe most of a frame's CPU is its pixels: the floor once drew one Text on the bare window
// colour, so it held a frame of the whole page against a frame of almost no pixels. Targets: CPU
// time <= 1.3 x the floor's, frames <= 1.1 x the floor's (only the countdown line redraws).
#include "frame_bench.h"
#include <QQuickWindow>

#include "bridge/core_bridge.h"
#include "shell/input_wiring.h"
#include "testing/quick_setup.h"
#include "theme/palette.h"

#include <QDateTime>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QQuickItem* make(QQmlEngine& engine, QQuickWindow& window, const char* qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        std::fprintf(stderr, "ui_account_idle: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParentItem(window.contentItem());
    return item;
}

struct Figures {
    double cpu = 0;
    int frames = 0;
};

// Runs the event loop for ms, sleeping while it has nothing to do (settle() polls, which would
// make every figure the wall time).
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop for seconds, counting the frames drawn and the CPU time spent.
Figures idle(QQuickWindow& window, int seconds) {
    Figures out;
    auto link = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++out.frames; });
    const double start = cpuSeconds();
    runFor(seconds * 1000);
    out.cpu = cpuSeconds() - start;
    QObject::disconnect(link);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    vt::bench::renderAsTheProgram();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;

    CoreBridge* core = CoreBridge::instance();
    vt::testing::startCore(QStringLiteral(VT_FAKE_CORE_DIR), QDir(dir.path()));
    vt::input::InputWiring::instance()->startInput();
    // The link the core publishes while it waits for the approval.
    const QJsonObject link{{"userCode", "ABCDEFGHIJ"},
                           {"url", "https://account.plenwick.app/account/link?code=ABCDEFGHIJ"},
                           {"expiresAt", QDateTime::currentMSecsSinceEpoch() + 3600000},
                           {"error", QJsonValue()}};
    const QJsonObject event{
        {"t", "e"}, {"n", "plenwick"}, {"v", QJsonObject{{"signedIn", false}, {"link", link}}}};
    core->call("fake.post", {{"texts", QJsonArray{QString::fromUtf8(
                                           QJsonDocument(event).toJson(QJsonDocument::Compact))}}});

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, QStringLiteral(VT_DATA_DIR));
    QQuickWindow window;
    window.setColor(Palette::instance()->bg());
    window.resize(1280, 720);
    window.show();
    vt::input::InputWiring::instance()->watch(&window);

    QQuickItem* page = make(engine, window,
                            "import QtQuick\nimport Vantrel\n"
                            "AccountSettings { x: 40; y: 20; width: 1200; focus: true }\n");
    if (!page) return 1;
    runFor(1500);
    const Figures account = idle(window, seconds);
    const QString picture = dir.filePath("page.png");
    if (!window.grabWindow().save(picture)) {
        std::fprintf(stderr, "ui_account_idle: the page's picture couldn't be kept\n");
        return 1;
    }
    delete page;

    const QByteArray floorQml =
        "import QtQuick\n"
        "Item { width: 1280; height: 720\n"
        "  property int n: 0\n"
        "  Image { source: \"" +
        QUrl::fromLocalFile(picture).toEncoded() +
        "\"; cache: false }\n"
        "  Timer { interval: 1000; repeat: true; running: true; onTriggered: parent.n++ }\n"
        "  Text { x: 40; y: 20; color: \"white\"; font.pixelSize: 16;"
        " text: \"Waiting for approval · code expires in \" + parent.n }\n"
        "}\n";
    QQuickItem* bare = make(engine, window, floorQml.constData());
    if (!bare) return 1;
    runFor(1500);
    const Figures floor = idle(window, seconds);
    delete bare;

    std::printf("ui_account_idle: %d s each; link view: CPU %.3f s, %d frames; floor (the page's "
                "picture, one Text on a 1 s timer): CPU %.3f s, %d frames\n",
                seconds, account.cpu, account.frames, floor.cpu, floor.frames);
    const double cpuRatio = floor.cpu > 0 ? account.cpu / floor.cpu : 0;
    const double frameRatio = floor.frames > 0 ? double(account.frames) / floor.frames : 0;
    std::printf("ui_account_idle: CPU ratio %.2f (target <= 1.3): %s\n", cpuRatio,
                cpuRatio <= 1.3 ? "met" : "missed");
    std::printf("ui_account_idle: frame ratio %.2f (target <= 1.1): %s\n", frameRatio,
                frameRatio <= 1.1 ? "met" : "missed");
    return 0;
}
