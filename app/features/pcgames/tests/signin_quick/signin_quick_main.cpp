// Qt Quick Test runner for the Stores page and the Steam dialog: the fake core, whose "pcgames"
// states and "pcgamesLogin" steps the tests post, answers the Steam sign-ins by account name
// ("gabe" signs in, "bad" and "stopped" fail, any other waits) and the window's keys go
// through remote input.

#include "testing/quick_setup.h"
#include "vantrel_names.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

using vt::testing::failReply;
using vt::testing::okReply;

namespace {

// QObject's own search, which finds what Qt Quick Test's findChild does not: a system dialog,
// a plain QObject under the item that opened it.
class Objects : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    Q_INVOKABLE QObject* find(QObject* root, const QString& name) const {
        return root ? root->findChild<QObject*>(name) : nullptr;
    }
};

// The fake core's log of every call and remote-log line, for the tests to read.
class CoreLog : public QObject {
    Q_OBJECT
  public:
    CoreLog(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}
    Q_INVOKABLE QString read() const {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

  private:
    QString path_;
};

} // namespace

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir dir = vt::testing::scratchFolder("vt-pc-signin-quick-test");
        const QJsonObject byName{{"gabe", okReply(QJsonValue())},
                                 {"bad", failReply("Steam didn't sign in. Try again.")},
                                 {"stopped", failReply("cancelled")}};
        const QJsonObject script{
            {"replies",
             QJsonObject{{vt::names::cmd::pcgames_steamLogin, QJsonArray{}},
                         {vt::names::cmd::pcgames_steamQr, QJsonArray{}},
                         {vt::names::cmd::pcgames_steamGuard, okReply(true)},
                         {vt::names::cmd::pcgames_cancelLogin, okReply(QJsonValue())},
                         {vt::names::cmd::pcgames_refresh, okReply(QJsonValue())},
                         {vt::names::cmd::pcgames_logout, okReply(QJsonValue())},
                         {vt::names::cmd::pcgames_setInstallDir, okReply(QJsonValue())}}},
            {"byArg",
             QJsonObject{{vt::names::cmd::pcgames_steamLogin, QJsonObject{{"username", byName}}}}}};
        logPath_ = vt::testing::useLoggedFakeCore(dir, script);
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), dir);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        engine->rootContext()->setContextProperty(QStringLiteral("objects"), new Objects(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("coreLog"),
                                                  new CoreLog(logPath_, engine));
    }

  private:
    QString logPath_;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(pc_signin_quick, Setup)

#include "signin_quick_main.moc"
