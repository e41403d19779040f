// Qt Quick Test runner for input's views: binds the fake core and adds the module's folder
// as an import path.

#include "core_bridge.h"

#include <QDir>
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
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral(VT_DATA_DIR));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(input_quick, Setup)

#include "input_quick_main.moc"
