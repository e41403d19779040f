// Qt Quick Test runner for the Home layout, Display, Screensaver and About pages: the fake
// core answers the rows and collections commands from a script, and the tests post the states.

#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

using vt::testing::failReply;
using vt::testing::okReply;

// Builds one entry of the home_rows reply. title and defaultTitle are separate so that a script
// can include a renamed row, such as "<b>Mine</b>" over "Popular series".
QJsonObject row(const char* key, const char* title, const char* defaultTitle, bool hidden) {
    return {{"key", key},
            {"title", title},
            {"defaultTitle", defaultTitle},
            {"addonName", "Cinemeta"},
            {"hidden", hidden}};
}

QJsonObject script() {
    // The rows cover three cases: an unchanged title, a renamed one and a hidden row.
    const QJsonArray rows{row("cin:movie:top", "Popular movies", "Popular movies", false),
                          // A title that reads as markup stays text.
                          row("cin:series:top", "<b>Mine</b>", "Popular series", false),
                          row("cin:movie:year", "By year", "By year", true)};
    // p1 has neither name nor url while p2 has both, so the page meets a pack with only its id and
    // folder count as well as a full one.
    const QJsonObject list{
        {"builtin", true},
        {"tmdb", false},
        {"packs", QJsonArray{QJsonObject{{"id", "p1"}, {"folders", 3}},
                             QJsonObject{{"id", "p2"},
                                         {"name", "Studio Ghibli"},
                                         {"folders", 12},
                                         {"url", "https://example.test/ghibli.json"}}}}};
    // "replies" holds one answer for each command. "byArg" goes from command to argument name to
    // value: an import whose input is "too-big" has a failure listed, beside the general success
    // with 7 folders.
    return {{"replies", QJsonObject{{vt::names::cmd::home_rows, okReply(rows)},
                                    {vt::names::cmd::home_setLayout, okReply(QJsonValue())},
                                    {vt::names::cmd::collections_list, okReply(list)},
                                    {vt::names::cmd::collections_setBuiltin, okReply(QJsonValue())},
                                    {vt::names::cmd::collections_remove, okReply(QJsonValue())},
                                    {vt::names::cmd::collections_import,
                                     okReply(QJsonObject{{"name", "Studios"}, {"folders", 7}})}}},
            {"byArg",
             QJsonObject{
                 {vt::names::cmd::collections_import,
                  QJsonObject{
                      {"input", QJsonObject{{"too-big", failReply("That file is too big.")}}}}}}}};
}

} // namespace

// Qt Quick Test calls these slots by name, so renaming one would silently drop its step.
// applicationAvailable runs once the application object exists and before any QML engine, so the
// core and input are started before a page loads.
class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-settings-layout-quick-test");
        // The script is written before the core starts, and both calls get the same folder so that
        // the fake core can find it.
        vt::testing::useFakeCoreScript(tmp, script());
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }
    // Runs for each QML engine the runner creates, before its test file is loaded, so the setup
    // must bear being repeated.
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(settings_layout_quick, Setup)

#include "layout_quick_main.moc"
