// The web sign-in in the real embedded browser under an X server with software GL: the stores'
// pages come from a fake sign-in site in Python on 127.0.0.1 (fake_signin_site.py beside this),
// whose pages move on by themselves, through a decoy host that carries codes of its own, or
// wait for the user's keys (GOG's form). The fake core answers "pcgames.loginUrl" with the
// site's pages and records "pcgames.loginCode".

#include "platform/web_engine.h"
#include "testing/gl_driver.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QJsonObject>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QtQuickTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <memory>

using vt::testing::okReply;

namespace {

class Setup : public QObject {
    Q_OBJECT
  public:
    Setup() {
        vt::platform::prepare_web_engine();
        QtWebEngineQuick::initialize();
    }

  public slots:
    void applicationAvailable() {
        site_ = std::make_unique<QProcess>();
        site_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        site_->start("python3", {vt::testing::treePath(VT_SIGNIN_SITE)});
        if (!site_->waitForReadyRead(10000)) qFatal("the fake sign-in site didn't start");
        const QList<QByteArray> ports = site_->readLine().trimmed().split(' ');
        site = "http://127.0.0.1:" + QString::fromLatin1(ports.value(0));
        gog = site + "/auth?client_id=1&redirect_uri=" +
              QUrl::toPercentEncoding(site + "/on_login_success?origin=client") +
              "&response_type=code&layout=galaxy";
        // Epic's two ways are scripted by its tests ("signinSite" + the page).
        const QJsonObject pages{{"gog", okReply(gog)}, {"amazon", okReply(site + "/ap/signin")}};
        const QJsonObject script{
            {"replies", QJsonObject{{vt::names::cmd::pcgames_loginCode, okReply(QJsonValue())}}},
            {"byArg",
             QJsonObject{{vt::names::cmd::pcgames_loginUrl, QJsonObject{{"store", pages}}}}}};
        // Epic's account host is never the public one here.
        qputenv("VANTREL_ENDPOINT_EPIC_ACCOUNT", "http://127.0.0.1:9");
        const QDir dir = vt::testing::scratchFolder("vt-signin-web-test");
        vt::testing::useFakeCoreScript(dir, script);
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), dir);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        engine->rootContext()->setContextProperty(QStringLiteral("signinSite"), site);
        engine->rootContext()->setContextProperty(QStringLiteral("gogPage"), gog);
    }
    void cleanupTestCase() {
        if (site_) {
            site_->kill();
            site_->waitForFinished(3000);
        }
        vt::testing::keepGlDriversLoaded();
    }

  private:
    std::unique_ptr<QProcess> site_;
    QString site;
    QString gog; // GOG's sign-in page on the site
};

} // namespace

VT_QUICK_TEST_MAIN_WITH_SETUP(signin_web_test, Setup)

#include "signin_web_main.moc"
