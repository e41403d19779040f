// Qt Quick Test runner for the settings pages: the fake core answers the status, key, PIN and
// sign-in commands from a script, logs every call (and the remote log's lines) to a file the
// tests read, and the tests post the states.

#include "testing/fake_core_log.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

using vt::testing::failReply;
using vt::testing::okReply;

// Supplies the scripted answers and the start-up steps for the QML tests of the settings pages.
// The script pairs commands with replies, and Setup hands it to the fake core before the core
// starts. Setup keeps the path of the call log it gets back and passes it on once the QML engine
// exists, so the tests can read what the pages sent.
QJsonObject script() {
    const QJsonObject code{{"provider", "realdebrid"},
                           {"userCode", "ABCD1234"},
                           {"verifyUrl", "https://real-debrid.com/device"},
                           {"qrUrl", "https://real-debrid.com/device?code=ABCD1234"},
                           {"deviceCode", "DEV"},
                           {"intervalSeconds", 1},
                           {"expiresAt", qint64(4102444800000)}};
    // "replies" holds the usual answer of a command and "byArg" the refusals, keyed by command,
    // argument name and argument value. So profiles_select succeeds in general but has "Wrong PIN"
    // set for the pin "1111". A test that needs a refusal must use exactly the listed value. The
    // code sign-in has just a "pending" poll answer, so this script never completes it.
    return {
        {"replies",
         QJsonObject{{vt::names::cmd::tmdb_status,
                      QJsonArray{okReply(QJsonObject{{"hasKey", false}}),
                                 okReply(QJsonObject{{"hasKey", true}, {"ending", "k123"}})}},
                     {vt::names::cmd::tmdb_setKey, okReply(QJsonValue())},
                     {vt::names::cmd::profiles_select, okReply(QJsonValue())},
                     {vt::names::cmd::profiles_setPin, okReply(QJsonValue())},
                     {vt::names::cmd::profiles_add, okReply("p9")},
                     {vt::names::cmd::debrid_startCode, okReply(code)},
                     {vt::names::cmd::debrid_pollCode, okReply(QJsonObject{{"status", "pending"}})},
                     {vt::names::cmd::debrid_connectKey, okReply(QJsonValue())}}},
        {"byArg",
         QJsonObject{
             {vt::names::cmd::tmdb_setKey,
              QJsonObject{{"key", QJsonObject{{"refused-key",
                                               failReply("TMDB didn't accept that key.")}}}}},
             {vt::names::cmd::profiles_select,
              QJsonObject{{"pin", QJsonObject{{"1111", failReply("Wrong PIN")}}}}},
             {vt::names::cmd::profiles_add,
              QJsonObject{
                  {"name",
                   QJsonObject{
                       {"Refused", failReply("A kids profile can only add kids profiles.")}}}}},
             {vt::names::cmd::debrid_connectKey,
              QJsonObject{{"key", QJsonObject{{"bad-key",
                                               failReply("TorBox didn't accept that key.")}}}}}}}};
}

} // namespace

// Qt Quick Test finds these slots by name through the meta-object, so their names, Q_OBJECT and
// the moc include at the end of the file must stay. applicationAvailable runs before
// qmlEngineAvailable.
class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-settings-pages-quick-test");
        // The script and log are set up before startCore, and both calls get the same scratch
        // folder.
        logPath_ = vt::testing::useLoggedFakeCore(tmp, script());
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        // logPath_ was filled in applicationAvailable, so the log can be handed over here.
        vt::testing::showCoreLog(engine, logPath_);
    }

  private:
    QString logPath_;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(settings_pages_quick, Setup)

#include "settings_pages_quick_main.moc"
