// Qt Quick Test runner for the interface's controls. Before the tests it binds the fake
// core and starts it, adds build/stage/data as an import path (where the Vantrel module
// is) and hands the tests the folder for screenshots and the test pictures.

// quick_focus.h, through input_wiring.h, needs the whole window type.
#include <QQuickWindow>

#include "appstate.h"
#include "core_bridge.h"
#include "input_wiring.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
  public:
    // Once per run, from the first engine (applicationAvailable() is newer than our Qt).
    void startCore() {
        static bool done = false;
        if (done) return;
        done = true;
        // Pictures the fake core serves for "image": a poster, a wide still and a logo.
        QString tmp0 = QDir::temp().filePath(QStringLiteral("vt-quick-test"));
        QDir().mkpath(tmp0);
        auto picture = [&](const char* name, QSize size, QColor a, QColor b) {
            QImage img(size, QImage::Format_ARGB32);
            QPainter p(&img);
            QLinearGradient g(0, 0, size.width(), size.height());
            g.setColorAt(0, a);
            g.setColorAt(1, b);
            p.fillRect(img.rect(), g);
            p.end();
            QString path = QDir(tmp0).filePath(QString::fromLatin1(name));
            img.save(path, "PNG");
            return path;
        };
        QJsonObject images{{"http://img/poster", picture("poster.png", {400, 600},
                                                         QColor("#3B4A7A"), QColor("#C2A274"))},
                           {"http://img/wide",
                            picture("wide.png", {640, 360}, QColor("#1E5B6E"), QColor("#B4707C"))},
                           {"http://img/logo",
                            picture("logo.png", {300, 70}, QColor("#EDEDF2"), QColor("#C2A274"))},
                           {"http://img/broken", QDir(tmp0).filePath("missing.png")}};
        QFile script(QDir(tmp0).filePath("script.json"));
        script.open(QIODevice::WriteOnly);
        script.write(QJsonDocument(QJsonObject{{"images", images}}).toJson());
        script.close();
        qputenv("VT_FAKE_CORE_SCRIPT", script.fileName().toLocal8Bit());
        // The start-up's listen step: the state follows the core's events, as in the program.
        AppState::instance()->listen();
        auto loaded = CoreBridge::instance()->load(QStringLiteral(VT_FAKE_CORE_DIR));
        if (!loaded) qFatal("fake core: %s", qPrintable(loaded.error()));
        QString tmp = QDir::temp().filePath(QStringLiteral("vt-quick-test"));
        CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName), tmp + "/data",
                                      tmp + "/cache");
        // The start-up's input and services steps: keys of each test's window go through remote
        // input, as the program's do, and updates follow the core's state.
        auto* wiring = vt::input::InputWiring::instance();
        wiring->startInput();
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, wiring,
                         [wiring](QWindow* w) { wiring->watch(qobject_cast<QQuickWindow*>(w)); });
        wiring->startServices();
    }

  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        startCore();
        engine->addImportPath(QStringLiteral(VT_DATA_DIR));
        QString screens = QStringLiteral(VT_BINARY_DIR "/test-screens");
        QDir().mkpath(screens);
        engine->rootContext()->setContextProperty(QStringLiteral("screensDir"), screens);
        engine->rootContext()->setContextProperty(QStringLiteral("testImagesDir"),
                                                  QStringLiteral(VT_TEST_IMAGES));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(app_quick_test, Setup)

#include "quick_main.moc"
