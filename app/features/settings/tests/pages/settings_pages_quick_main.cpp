// Qt Quick Test runner for the settings pages: the fake core answers the status, key, PIN and
// sign-in commands from a script, logs every call (and the remote log's lines) to a file the
// tests read, and the tests post the states.

#include "feature_root.h"
#include "quick_setup.h"
#include "tree_path_qt.h"
#include "web_links.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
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
    const QJsonObject code{{"provider", "realdebrid"},
                           {"userCode", "ABCD1234"},
                           {"verifyUrl", "https://real-debrid.com/device"},
                           {"qrUrl", "https://real-debrid.com/device?code=ABCD1234"},
                           {"deviceCode", "DEV"},
                           {"intervalSeconds", 1},
                           {"expiresAt", qint64(4102444800000)}};
    return {
        {"replies", QJsonObject{{"tmdb.status",
                                 QJsonArray{ok(QJsonObject{{"hasKey", false}}),
                                            ok(QJsonObject{{"hasKey", true}, {"ending", "k123"}})}},
                                {"tmdb.setKey", ok(QJsonValue())},
                                {"profiles.select", ok(QJsonValue())},
                                {"profiles.setPin", ok(QJsonValue())},
                                {"profiles.add", ok("p9")},
                                {"debrid.startCode", ok(code)},
                                {"debrid.pollCode", ok(QJsonObject{{"status", "pending"}})},
                                {"debrid.connectKey", ok(QJsonValue())}}},
        {"byArg",
         QJsonObject{
             {"tmdb.setKey",
              QJsonObject{
                  {"key", QJsonObject{{"refused-key", fail("TMDB didn't accept that key.")}}}}},
             {"profiles.select", QJsonObject{{"pin", QJsonObject{{"1111", fail("Wrong PIN")}}}}},
             {"profiles.add",
              QJsonObject{
                  {"name",
                   QJsonObject{{"Refused", fail("A kids profile can only add kids profiles.")}}}}},
             {"debrid.connectKey",
              QJsonObject{
                  {"key", QJsonObject{{"bad-key", fail("TorBox didn't accept that key.")}}}}}}}};
}

} // namespace

// What the tests read back: the fake core's log of calls and remote log lines.
class CoreLog : public QObject {
    Q_OBJECT
  public:
    explicit CoreLog(QString path) : path_(std::move(path)) {}
    Q_INVOKABLE QString read() const {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The web addresses handed to the desktop's opener.
    Q_INVOKABLE QStringList opened() const { return opened_; }
    QStringList opened_;

  private:
    QString path_;
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-settings-pages-quick-test");
        vt::testing::useFakeCoreScript(tmp, script());
        logPath_ = tmp.filePath("core.log");
        QFile::remove(logPath_);
        qputenv("VT_FAKE_CORE_LOG", logPath_.toLocal8Bit());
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

VT_QUICK_TEST_MAIN_WITH_SETUP(settings_pages_quick, Setup)

#include "settings_pages_quick_main.moc"
