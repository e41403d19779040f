// Qt Quick Test runner for input's views: binds the fake core, sends the window's keys through
// remote input and adds the module's folder as an import path.

#include "quick_setup.h"
#include "tree_path_qt.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR),
                               vt::testing::scratchFolder("vt-input-quick-test"));
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(input_quick, Setup)

#include "input_quick_main.moc"
