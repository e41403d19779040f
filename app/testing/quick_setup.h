// What the interface's Qt Quick Test mains share: a scratch folder, the fake core's script, the
// core started as the program's start-up starts it, remote input for the tests' windows, and
// the engine's import path and screenshot folder, and the core's command names for the tests'
// QML. Each main adds its own extras around these.
#pragma once

#include "bridge/core_bridge.h"
#include "shell/input_wiring.h"
#include "shell/startup.h"
#include "state/appstate.h"
#include "testing/quick_stage.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>

// Qt Quick Test's main: Qt marks the process as a test run (QT_QTESTLIB_RUNNING) only after
// the setup's applicationAvailable, by when a started core's threads read the environment (SDL's
// hints on the pad thread, twenty times a second). Adding a variable then can move the
// environment under their getenv; set before main, Qt's own call only replaces the value.
#define VT_QUICK_TEST_MAIN_WITH_SETUP(name, Setup)                                                 \
    [[maybe_unused]] static const bool vt_testlib_marked =                                         \
        (::setenv("QT_QTESTLIB_RUNNING", "1", 1), true);                                           \
    QUICK_TEST_MAIN_WITH_SETUP(name, Setup)

namespace vt::testing {

// A folder of the run's own under the temporary folder, made when missing.
inline QDir scratchFolder(const char* name) {
    const QDir dir(QDir::temp().filePath(QString::fromLatin1(name)));
    QDir().mkpath(dir.path());
    return dir;
}

// A picture for the fake core to serve: a diagonal gradient from a to b, saved as PNG in
// folder under name; its path.
inline QString gradientPicture(const QDir& folder, const char* name, QSize size, QColor a,
                               QColor b) {
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    const QString path = folder.filePath(QString::fromLatin1(name));
    image.save(path, "PNG");
    return path;
}

// A scripted answer of the fake core: the call succeeds with v.
inline QJsonObject okReply(const QJsonValue& v) {
    return {{"ok", true}, {"v", v}};
}

// A scripted answer of the fake core: the call fails with the sentence e.
inline QJsonObject failReply(const char* e) {
    return {{"ok", false}, {"e", e}};
}

// Writes script as folder/script.json, which the fake core reads when it starts.
inline void useFakeCoreScript(const QDir& folder, const QJsonObject& script) {
    QFile file(folder.filePath(QStringLiteral("script.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(script).toJson());
    file.close();
    qputenv("VT_FAKE_CORE_SCRIPT", file.fileName().toLocal8Bit());
}

// The fake core's script as useFakeCoreScript writes it, and its log of every call and
// remote-log line in folder/core.log, emptied first; the log's path.
inline QString useLoggedFakeCore(const QDir& folder, const QJsonObject& script) {
    useFakeCoreScript(folder, script);
    const QString log = folder.filePath(QStringLiteral("core.log"));
    QFile::remove(log);
    qputenv("VT_FAKE_CORE_LOG", log.toLocal8Bit());
    return log;
}

// The start-up's listen and core steps: the state follows the core's events, and the core
// library in coreDir runs on the data and cache folders inside folder. coreDir may be written
// as the build writes it ("@build/…"): it is resolved here, for every test and bench.
inline void startCore(const QString& coreDir, const QDir& folder) {
    AppState::instance()->listen();
    auto loaded = CoreBridge::instance()->load(treePath(coreDir.toUtf8().constData()));
    if (!loaded) qFatal("core: %s", qPrintable(loaded.error()));
    CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName),
                                  folder.filePath(QStringLiteral("data")),
                                  folder.filePath(QStringLiteral("cache")));
}

// The start-up's input step alone: remote input listens, as the program's does.
inline void startProgramInput() {
    vt::input::InputWiring::instance()->startInput();
}

// The start-up options handed over as the program's command line would.
inline void runStartupOptions(const QStringList& arguments) {
    Startup::instance()->runOptions(arguments);
}

// Remote input follows this window from now on.
inline void watchWindow(QQuickWindow* window) {
    vt::input::InputWiring::instance()->watch(window);
}

// The start-up's input step: keys of whichever test window has the focus go through remote
// input, as the program's do, and every case starts with the test file's own window active.
inline void startInput() {
    auto* wiring = vt::input::InputWiring::instance();
    wiring->startInput();
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, wiring,
                     [wiring](QWindow* w) { wiring->watch(qobject_cast<QQuickWindow*>(w)); });
    activateStageForEveryCase();
}

// The usual start of a feature's Qt Quick tests: the fake core in coreDir on a scratch folder
// of its own with an empty script, and remote input for the tests' windows.
inline void startFakeCoreWithInput(const char* scratch, const QString& coreDir) {
    const QDir folder = scratchFolder(scratch);
    useFakeCoreScript(folder, QJsonObject{});
    startCore(coreDir, folder);
    startInput();
}

// The core's command names for QML as "Cmd", spelled as names::cmd:: spells them: Cmd.retro_launch
// is names::cmd::retro_launch, Cmd.discover is names::cmd::discover. Written from the names list,
// so a name is there exactly when the core's list has it. Reading a name it lacks throws (Qt Quick
// Test fails the test function with the thrown sentence), so a misspelt name never reaches the fake
// core as undefined, where a count of its calls would quietly stay 0; writing any name throws too.
inline void exposeCommandNames(QQmlEngine* engine) {
    QJSValue names = engine->newObject();
    for (const std::string_view name : vt::names::commands) {
        const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
        names.setProperty(QString(text).replace(QLatin1Char('.'), QLatin1Char('_')), text);
    }
    // Symbols and what every object has (toString, …) pass, for the engine's own conversions.
    const QJSValue guard = engine->evaluate(QString::fromLatin1(
        "(function (names) {"
        "    return new Proxy(Object.freeze(names), {"
        "        get: function (target, key) {"
        "            if (typeof key === 'symbol' || key in target) return target[key];"
        "            throw new TypeError('Cmd.' + key + ' is not a command of the names list');"
        "        },"
        "        set: function (target, key) {"
        "            throw new TypeError('Cmd.' + String(key) + ' is read-only: names.def holds "
        "the names');"
        "        }"
        "    });"
        "})"));
    engine->rootContext()->setContextProperty(QStringLiteral("Cmd"),
                                              QVariant::fromValue(guard.call({names})));
}

// The module's folder as an import path, the command names (exposeCommandNames) and, when
// given, the screenshot folder (made when missing) as "screensDir".
inline void prepareEngine(QQmlEngine* engine, const QString& dataDir,
                          const QString& screensDir = {}) {
    engine->addImportPath(dataDir);
    exposeCommandNames(engine);
    if (screensDir.isEmpty()) return;
    QDir().mkpath(screensDir);
    engine->rootContext()->setContextProperty(QStringLiteral("screensDir"), screensDir);
}

// A server on 127.0.0.1 that nothing should ever reach: a test writes its port
// ("strayPort") into outside texts (<img src="http://127.0.0.1:PORT/x.png">) and checks
// "strayRequests", the number of connections it took, stays 0.
inline void listenForStrayRequests(QQmlEngine* engine) {
    auto* server = new QTcpServer(engine);
    server->listen(QHostAddress::LocalHost);
    QQmlContext* context = engine->rootContext();
    context->setContextProperty(QStringLiteral("strayPort"), int(server->serverPort()));
    context->setContextProperty(QStringLiteral("strayRequests"), QVariant(0));
    QObject::connect(server, &QTcpServer::newConnection, server, [server, context] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            socket->close();
            socket->deleteLater();
            context->setContextProperty(
                QStringLiteral("strayRequests"),
                context->contextProperty(QStringLiteral("strayRequests")).toInt() + 1);
        }
    });
}

} // namespace vt::testing
