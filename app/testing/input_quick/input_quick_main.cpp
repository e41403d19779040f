// Qt Quick Test runner for input's views: binds the fake core, sends the window's keys through
// remote input and adds the module's folder as an import path.

// quick_focus.h, through input_wiring.h, needs the whole window type.
#include <QQuickWindow>

#include "core_bridge.h"
#include "input_wiring.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        auto loaded = CoreBridge::instance()->load(QStringLiteral(VT_FAKE_CORE_DIR));
        if (!loaded) qFatal("fake core: %s", qPrintable(loaded.error()));
        const QString tmp = QDir::temp().filePath(QStringLiteral("vt-input-quick-test"));
        CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName), tmp + "/data",
                                      tmp + "/cache");
        // Keys of the test's window go through remote input, as the program's do.
        auto* wiring = vt::input::InputWiring::instance();
        wiring->startInput();
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, wiring,
                         [wiring](QWindow* w) { wiring->watch(qobject_cast<QQuickWindow*>(w)); });
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral(VT_DATA_DIR));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(input_quick, Setup)

#include "input_quick_main.moc"
