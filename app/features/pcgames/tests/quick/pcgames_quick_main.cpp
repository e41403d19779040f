// Qt Quick Test runner for the PC games screens: the fake core, whose "pcgames" states, events
// and answers the tests script, and the window's keys through remote input.

#include "testing/quick_setup.h"

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        vt::testing::startFakeCoreWithInput("vt-pcgames-quick-test",
                                            vt::testing::treePath(VT_FAKE_CORE_DIR));
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        vt::testing::listenForStrayRequests(engine);
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(pcgames_quick, Setup)

#include "pcgames_quick_main.moc"
