// Qt Quick Test runner for the screensaver: the fake core serves two backdrops, a logo and a
// picture that fails; the tests post the "ambient" state and script "ambient.slides".

#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

using vt::testing::gradientPicture;

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-ambient-quick-test");
        const QJsonObject images{
            {"http://img/north",
             gradientPicture(tmp, "north.png", {1280, 720}, QColor("#16324F"), QColor("#C98B5A"))},
            {"http://img/south",
             gradientPicture(tmp, "south.png", {1280, 720}, QColor("#3C1F3A"), QColor("#5FA38C"))},
            {"http://img/logo",
             gradientPicture(tmp, "logo.png", {600, 160}, QColor("#F2EEE6"), QColor("#C2A274"))},
            {"http://img/broken", tmp.filePath("missing.png")}};
        vt::testing::useFakeCoreScript(tmp, QJsonObject{{"images", images}});
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(ambient_quick, Setup)

#include "ambient_quick_main.moc"
