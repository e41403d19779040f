// Qt Quick Test runner for the Games tab and the retro screens: the fake core, whose "retro"
// states and answers the tests script, and the window's keys through remote input.

#include "testing/quick_setup.h"

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        vt::testing::startFakeCoreWithInput("vt-games-quick-test",
                                            vt::testing::treePath(VT_FAKE_CORE_DIR));
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(games_quick, Setup)

#include "games_quick_main.moc"
