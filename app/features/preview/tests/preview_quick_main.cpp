// Qt Quick Test runner for the hover preview: the fake core serves a poster and a backdrop and
// answers "meta.find" with the full title; the preview's cards are saved under
// build/test-screens/.

#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

using vt::testing::gradientPicture;
using vt::testing::okReply;

// Prepares the surroundings in which the QML tests run, through two slots that Qt Quick Test calls
// by name. The first runs once the application exists and before any QML engine does; it draws the
// pictures, scripts the fake core and starts the core and the input. The second then prepares the
// engine with the data folder and the folder for the saved pictures.
class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-preview-quick-test");
        // The keys are the same addresses that the title below names as poster and background. The
        // two pictures differ in shape and colours, so a saved card shows which one it used.
        const QJsonObject images{
            {"http://img/poster",
             gradientPicture(tmp, "poster.png", {400, 600}, QColor("#3B4A7A"), QColor("#C2A274"))},
            {"http://img/wide",
             gradientPicture(tmp, "wide.png", {1280, 720}, QColor("#1E5B6E"), QColor("#B4707C"))}};
        // Holds more than the card shows: the facts line takes three of the four genres.
        const QJsonObject meta{{"id", "tt0000001"},
                               {"type", "movie"},
                               {"name", "Northern Lights"},
                               {"poster", "http://img/poster"},
                               {"background", "http://img/wide"},
                               {"releaseInfo", "2019"},
                               {"imdbRating", "7.8"},
                               {"runtime", "1h 52min"},
                               {"genres", QJsonArray{"Drama", "Mystery", "Romance", "War"}},
                               {"description", "Two keepers of a lighthouse at the edge of the "
                                               "map <b>watch</b> the sky change over one winter."}};
        vt::testing::useFakeCoreScript(
            tmp, QJsonObject{{"images", images},
                             {"replies", QJsonObject{{vt::names::cmd::meta_find, okReply(meta)}}}});
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(preview_quick, Setup)

#include "preview_quick_main.moc"
