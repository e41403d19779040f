// Qt Quick Test runner for the live tab: the fake core, whose "livetv.channels" and
// "livetv.guide" answers the tests script and whose "livetv" states they post, and the
// window's keys through remote input.

#include "testing/quick_setup.h"

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        vt::testing::startFakeCoreWithInput("vt-livetv-quick-test",
                                            vt::testing::treePath(VT_FAKE_CORE_DIR));
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(livetv_quick, Setup)

#include "livetv_quick_main.moc"
