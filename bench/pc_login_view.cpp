// The GOG web sign-in opened 20 times against the local fake sign-in site (python3, 127.0.0.1),
// from the route's push to the code reaching "pcgames.loginCode" (the fake core), each time in a
// new screen with a new web view; the floor, in the same run and interleaved with it: a bare
// WebEngineView made anew each time, loading the same two pages (the sign-in page and the
// success page it goes on to) until it reports the final address. Runs under X:
//   xvfb-run -a -s "-screen 0 1280x720x24" build-bench/bench/pc_login_view
// Both are made in one window that stays, as the program pushes the screen into its own window:
// a new window's first frame (its GL context, and llvmpipe compiling every shader the first frame
// uses) holds the GUI thread, which is also the web engine's browser thread, and the floor's
// first frame had only the window's colour to draw while ours drew the screen. The figures in a
// new window each time, as this bench measured them before, are printed too.
// Target: the median (in the one window) <= 1.5 x the floor's.

#include "features/pcgames/pc_stores_routes.h"
#include "platform/web_engine.h"
#include "shell/nav.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 20;

// Runs the event loop until done() holds (checked at every event and every millisecond), or
// 30 s have passed; false then.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30000) return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString loadAverage() {
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2)
                                       : QStringLiteral("?");
}

std::unique_ptr<QObject> make(QQmlEngine& engine, const QByteArray& qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> made(component.create());
    if (!made) qFatal("bench: %s", qPrintable(component.errorString()));
    return made;
}

// An item of type with body, inside host's content, or in a window of its own (of colour) when
// host is null; answers what it made and the item.
struct Made {
    std::unique_ptr<QObject> made;
    QObject* item = nullptr;
};
Made makeIn(QQmlEngine& engine, QQuickWindow* host, const QByteArray& imports,
            const QByteArray& type, const QByteArray& body, const QByteArray& colour) {
    Made out;
    if (!host) {
        out.made = make(
            engine, imports + "Window { width: 1280; height: 720; visible: true; color: " + colour +
                        "\n" + type +
                        " { objectName: \"made\"; anchors.fill:"
                        " parent; " +
                        body + " } }\n");
        out.item = out.made->findChild<QQuickItem*>("made");
        return out;
    }
    QQmlComponent component(&engine);
    component.setData(imports + type + " { width: 1280; height: 720; " + body + " }\n", QUrl());
    out.made.reset(component.beginCreate(engine.rootContext()));
    auto* quick = qobject_cast<QQuickItem*>(out.made.get());
    if (!quick) qFatal("bench: %s", qPrintable(component.errorString()));
    quick->setParentItem(host->contentItem());
    component.completeCreate();
    out.item = quick;
    return out;
}

// The route pushed to the code handed to the core; the screen then goes with its route.
double signInOnce(QQmlEngine& engine, QQuickWindow* host) {
    QElapsedTimer clock;
    clock.start();
    Nav::instance()->push(Nav::instance()->route(RouteKind::pcLogin, {{"store", "gog"}}));
    Made screen = makeIn(engine, host, "import QtQuick\nimport Vantrel\n", "PcLoginScreen",
                         "route: Nav.top", "VT.bg");
    QObject* model = screen.item ? screen.item->property("model").value<QObject*>() : nullptr;
    if (!model) qFatal("bench: no sign-in screen");
    if (!waitUntil([&] { return model->property("exchanging").toBool(); }))
        qFatal("bench: the code never reached the core (%s)",
               qPrintable(model->property("error").toString()));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    Nav::instance()->pop();
    screen.made.reset();
    return ms;
}

// A bare web view, the sign-in page loaded until the success page's address.
double floorOnce(QQmlEngine& engine, QQuickWindow* host, const QString& page) {
    QElapsedTimer clock;
    clock.start();
    Made view = makeIn(engine, host, "import QtQuick\nimport QtWebEngine\n", "WebEngineView",
                       "url: \"" + page.toUtf8() + "\"", "\"white\"");
    if (!view.item) qFatal("bench: no bare view");
    if (!waitUntil([&] {
            return view.item->property("url").toUrl().path() == QLatin1String("/on_login_success");
        }))
        qFatal("bench: the bare view never reached the success page");
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    view.made.reset();
    return ms;
}

struct Figures {
    std::vector<double> runs, floors;
};

void print(const char* where, const Figures& f) {
    const double m = median(f.runs), b = median(f.floors);
    std::printf("%s\n", where);
    std::printf("  GOG web sign-in, push to code   median %7.1f ms  (min %.1f, max %.1f)\n", m,
                *std::min_element(f.runs.begin(), f.runs.end()),
                *std::max_element(f.runs.begin(), f.runs.end()));
    std::printf("  bare WebEngineView, two pages   median %7.1f ms  (min %.1f, max %.1f)\n", b,
                *std::min_element(f.floors.begin(), f.floors.end()),
                *std::max_element(f.floors.begin(), f.floors.end()));
    std::printf("  ratio                           x%.2f\n", b > 0 ? m / b : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    vt::platform::prepare_web_engine();
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr,
                     "pc_login_view runs under X: xvfb-run -a -s \"-screen 0 "
                     "1280x720x24\" %s\n",
                     argv[0]);
        return 2;
    }
    QProcess site;
    site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    site.start("python3", {vt::testing::treePath(VT_SIGNIN_SITE)});
    if (!site.waitForReadyRead(10000)) qFatal("bench: the fake sign-in site didn't start");
    const QString base =
        "http://127.0.0.1:" + QString::fromLatin1(site.readLine().trimmed().split(' ').value(0));
    const QString page = base + "/auth?client_id=1&direct&redirect_uri=" +
                         QUrl::toPercentEncoding(base + "/on_login_success?origin=client") +
                         "&response_type=code";
    // The code is taken and never answered: the screen is let go with its route.
    const QJsonObject script{
        {"replies", QJsonObject{{"pcgames.loginUrl", vt::testing::okReply(page)},
                                {"pcgames.loginCode", QJsonArray{}}}}};
    QTemporaryDir scratch;
    vt::testing::useFakeCoreScript(QDir(scratch.path()), script);
    vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), QDir(scratch.path()));

    QQmlEngine engine;
    vt::testing::prepareEngine(&engine, vt::testing::treePath(VT_DATA_DIR));
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(1280, 720);
    window.show();
    // The web engine's first page starts its processes, and the window's first frame makes its
    // context: once each, not counted.
    signInOnce(engine, &window);
    floorOnce(engine, &window, page);
    Figures kept, fresh;
    for (int i = 0; i < kRuns; ++i) {
        kept.runs.push_back(signInOnce(engine, &window));
        kept.floors.push_back(floorOnce(engine, &window, page));
    }
    for (int i = 0; i < kRuns; ++i) {
        fresh.runs.push_back(signInOnce(engine, nullptr));
        fresh.floors.push_back(floorOnce(engine, nullptr, page));
    }
    print("in the one window:", kept);
    print("in a new window each time:", fresh);
    const double ratio = median(kept.runs) / std::max(1e-9, median(kept.floors));
    std::printf("ratio in the one window x%.2f (target x1.5): %s, %d runs each, load %s\n", ratio,
                ratio <= 1.5 ? "met" : "missed", kRuns, qPrintable(loadAverage()));
    site.kill();
    site.waitForFinished(3000);
    return 0;
}
