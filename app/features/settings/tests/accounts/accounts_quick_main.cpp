// Qt Quick Test runner for the Account and Integrations pages: the fake core answers the
// status, key and connect commands from a script (refusing the key "bad-key" and every SIMKL
// connect), logs every call and the remote log's lines to a file the tests read, and the tests
// post the "plenwick", "stremio", "trakt", "simkl" and "playerSettings" states.

#include "testing/fake_core_log.h"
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

QJsonObject script() {
    QJsonObject replies{
        {vt::names::cmd::integrations_info,
         okReply(QJsonObject{{"discord", true}, {"trakt", true}, {"simkl", false}})},
        {vt::names::cmd::mdblist_status, okReply(QJsonObject{{"hasKey", false}})},
        {vt::names::cmd::aisubs_status, okReply(QJsonObject{{"hasKey", false}})},
        {vt::names::cmd::mdblist_setKey, okReply(QJsonValue())},
        {vt::names::cmd::aisubs_setKey, okReply(QJsonValue())},
        {vt::names::cmd::trakt_connect, okReply(QJsonObject{{"userCode", "5055CC52"}})},
        {vt::names::cmd::simkl_connect, failReply("SIMKL isn't set up in this build yet.")}};
    // The commands the pages send without waiting.
    for (const char* sent :
         {vt::names::cmd::plenwick_startLink, vt::names::cmd::plenwick_cancelLink,
          vt::names::cmd::plenwick_sync, vt::names::cmd::plenwick_signOut,
          vt::names::cmd::stremio_login, vt::names::cmd::stremio_sync,
          vt::names::cmd::stremio_disconnect, vt::names::cmd::trakt_cancel,
          vt::names::cmd::trakt_sync, vt::names::cmd::trakt_disconnect,
          vt::names::cmd::simkl_cancel, vt::names::cmd::player_set})
        replies[sent] = okReply(QJsonValue());
    const QJsonObject refused{
        {"key", QJsonObject{{"bad-key", failReply("MDBList didn't accept that key. Copy it from "
                                                  "mdblist.com › Preferences › API.")}}}};
    return {{"replies", replies},
            {"byArg", QJsonObject{{vt::names::cmd::mdblist_setKey, refused}}}};
}

} // namespace

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-account-settings-quick-test");
        logPath_ = vt::testing::useLoggedFakeCore(tmp, script());
        qputenv("VANTREL_ENDPOINT_PLENWICK_ACCOUNT", "https://account.plenwick.test");
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        vt::testing::showCoreLog(engine, logPath_);
    }

  private:
    QString logPath_;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(account_settings_quick, Setup)

#include "accounts_quick_main.moc"
