// Qt Quick Test runner for the Account and Integrations pages: the fake core answers the
// status, key and connect commands from a script (refusing the key "bad-key" and every SIMKL
// connect), logs every call and the remote log's lines to a file the tests read, and the tests
// post the "plenwick", "stremio", "trakt", "simkl" and "playerSettings" states.

#include "feature_root.h"
#include "quick_setup.h"
#include "tree_path_qt.h"
#include "web_links.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

QJsonObject ok(const QJsonValue& v) {
    return {{"ok", true}, {"v", v}};
}
QJsonObject fail(const char* e) {
    return {{"ok", false}, {"e", e}};
}

QJsonObject script() {
    QJsonObject replies{{"integrations.info",
                         ok(QJsonObject{{"discord", true}, {"trakt", true}, {"simkl", false}})},
                        {"mdblist.status", ok(QJsonObject{{"hasKey", false}})},
                        {"aisubs.status", ok(QJsonObject{{"hasKey", false}})},
                        {"mdblist.setKey", ok(QJsonValue())},
                        {"aisubs.setKey", ok(QJsonValue())},
                        {"trakt.connect", ok(QJsonObject{{"userCode", "5055CC52"}})},
                        {"simkl.connect", fail("SIMKL isn't set up in this build yet.")}};
    // The commands the pages send without waiting.
    for (const char* sent :
         {"plenwick.startLink", "plenwick.cancelLink", "plenwick.sync", "plenwick.signOut",
          "stremio.login", "stremio.sync", "stremio.disconnect", "trakt.cancel", "trakt.sync",
          "trakt.disconnect", "simkl.cancel", "player.set"})
        replies[sent] = ok(QJsonValue());
    const QJsonObject refused{
        {"key", QJsonObject{{"bad-key", fail("MDBList didn't accept that key. Copy it from "
                                             "mdblist.com › Preferences › API.")}}}};
    return {{"replies", replies}, {"byArg", QJsonObject{{"mdblist.setKey", refused}}}};
}

} // namespace

// What the tests read back: the fake core's log, the opened addresses and the clipboard.
class CoreLog : public QObject {
    Q_OBJECT
  public:
    explicit CoreLog(QString path) : path_(std::move(path)) {}
    Q_INVOKABLE QString read() const {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    Q_INVOKABLE QStringList opened() const { return opened_; }
    Q_INVOKABLE QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    QStringList opened_;

  private:
    QString path_;
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-account-settings-quick-test");
        vt::testing::useFakeCoreScript(tmp, script());
        logPath_ = tmp.filePath("core.log");
        QFile::remove(logPath_);
        qputenv("VT_FAKE_CORE_LOG", logPath_.toLocal8Bit());
        qputenv("VANTREL_ENDPOINT_PLENWICK_ACCOUNT", "https://account.plenwick.test");
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        auto* log = new CoreLog(logPath_);
        vt::shell::programLinks().setSink(
            [log](const QUrl& url) { log->opened_ << url.toString(); });
        engine->rootContext()->setContextProperty(QStringLiteral("coreLog"), log);
    }

  private:
    QString logPath_;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(account_settings_quick, Setup)

#include "accounts_quick_main.moc"
