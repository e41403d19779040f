// Qt Quick Test runner for the interface's controls. Before the tests it binds the fake
// core and starts it, adds build/stage/data as an import path (where the Vantrel module
// is) and hands the tests the folder for screenshots and the test pictures, and the folder
// picker's entry point with a folder tree to pick from.

#include "controls/pick_folder.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

// vt::controls::pickFolder for QML, as a feature's model calls it; the answer is a path, or
// null when the user left.
class FolderPicking : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    Q_INVOKABLE void open(QObject* owner, const QString& title, const QString& acceptLabel,
                          const QString& start, QJSValue answer) {
        vt::controls::pickFolder(
            owner, {title, acceptLabel, start, QStringLiteral("folderPicker")},
            [answer](std::optional<QString> folder) mutable {
                answer.call({folder ? QJSValue(*folder) : QJSValue(QJSValue::NullValue)});
            });
    }
};

// Alpha (with Inner), beta and empty to pick from; a hidden folder and a file that never show.
QString folderTree(const QDir& scratch) {
    const QString root = scratch.filePath(QStringLiteral("folders"));
    for (const char* folder : {"Alpha/Inner", "beta", "empty", ".hidden"})
        QDir().mkpath(root + "/" + QString::fromLatin1(folder));
    QFile file(root + "/notes.txt");
    file.open(QIODevice::WriteOnly);
    return QDir(root).canonicalPath();
}

} // namespace

class Setup : public QObject {
    Q_OBJECT
  public:
    // Once per run, from the first engine (applicationAvailable() is newer than our Qt).
    void startCore() {
        static bool done = false;
        if (done) return;
        done = true;
        // Pictures the fake core serves for "image": a poster, a wide still and a logo.
        const QDir tmp = vt::testing::scratchFolder("vt-quick-test");
        auto picture = [&](const char* name, QSize size, QColor a, QColor b) {
            return vt::testing::gradientPicture(tmp, name, size, a, b);
        };
        QJsonObject images{{"http://img/poster", picture("poster.png", {400, 600},
                                                         QColor("#3B4A7A"), QColor("#C2A274"))},
                           {"http://img/wide",
                            picture("wide.png", {640, 360}, QColor("#1E5B6E"), QColor("#B4707C"))},
                           {"http://img/logo",
                            picture("logo.png", {300, 70}, QColor("#EDEDF2"), QColor("#C2A274"))},
                           {"http://img/broken", tmp.filePath("missing.png")}};
        vt::testing::useFakeCoreScript(tmp, QJsonObject{{"images", images}});
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
        // The start-up's services step: updates follow the core's state.
        vt::input::InputWiring::instance()->startServices();
    }

  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        startCore();
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        engine->rootContext()->setContextProperty(QStringLiteral("testImagesDir"),
                                                  vt::testing::treePath(VT_TEST_IMAGES));
        engine->rootContext()->setContextProperty(QStringLiteral("folderPicking"),
                                                  new FolderPicking(engine));
        engine->rootContext()->setContextProperty(
            QStringLiteral("pickerRoot"), folderTree(vt::testing::scratchFolder("vt-quick-test")));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(app_quick_test, Setup)

#include "quick_main.moc"
