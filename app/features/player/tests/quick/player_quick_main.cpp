// Qt Quick Test runner for the player's corner: the mini window's card and the corner view over
// a page, reached with the remote's arrows through remote input as in the program, against the
// fake core. Screens are saved as PNGs under build/test-screens/.

#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QJsonObject>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
  public:
    void startCore() {
        static bool done = false;
        if (done) return;
        done = true;
        vt::testing::startFakeCoreWithInput("vt-player-quick",
                                            vt::testing::treePath(VT_FAKE_CORE_DIR));
    }

  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        startCore();
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(player_quick_test, Setup)

#include "player_quick_main.moc"
