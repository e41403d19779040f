// Qt Quick Test runner for the Add-ons page against the real core: the add-on SDK peer, a
// community list on loopback that lists it, every other web address on a closed loopback port.
// The whole interface is up (route stack, remote input, on-screen keyboard); `startup.run`
// hands the start-up options over as the program's command line would.

#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include "http/endpoints.h"
#include "support/fake_web.h"
#include "support/node_peer.h"

#include <httplib.h>

#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <atomic>
#include <memory>

class Options : public QObject {
    Q_OBJECT
  public:
    Q_INVOKABLE void run(const QStringList& arguments) {
        vt::testing::runStartupOptions(arguments);
    }
    Q_INVOKABLE int catalogRequests() const { return requests; }
    // Remote input follows this window (the test makes a new one for each case).
    Q_INVOKABLE void watch(QQuickWindow* window) { vt::testing::watchWindow(window); }
    std::atomic<int> requests{0};
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        qputenv("NODE_PATH", vt::test::tree_path(VT_ADDON_MODULES).c_str());
        peer_ = std::make_unique<vt::test::NodePeer>(vt::test::tree_path(VT_ADDON_PEER));
        if (peer_->port() == 0) qFatal("the add-on peer did not start");
        link_ = QString::fromStdString(peer_->base()) + "/manifest.json";
        catalog_.routes().Get("/addon_catalog/all/community.json", [this](const httplib::Request&,
                                                                          httplib::Response& res) {
            ++options_.requests;
            const std::string url = link_.toStdString();
            res.set_content(R"({"addons":[{"transportUrl":")" + url +
                                R"(","manifest":{"name":"Vantrel Test Addon",)"
                                R"("description":"Titles for the core tests",)"
                                R"("resources":["catalog","meta","stream"]}}]})",
                            "application/json");
        });
        catalog_.start();
        for (const auto& entry : vt::endpoints::table()) {
            const std::string name(entry.name);
            ::setenv(("VANTREL_ENDPOINT_" + name).c_str(),
                     name == "ADDON_CATALOG" ? catalog_.base().c_str() : "http://127.0.0.1:1", 1);
        }
        vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), QDir(dir_.path()));
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        engine->rootContext()->setContextProperty(QStringLiteral("peerLink"), link_);
        engine->rootContext()->setContextProperty(QStringLiteral("startup"), &options_);
    }
    void cleanupTestCase() {
        catalog_.stop();
        peer_.reset();
    }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<vt::test::NodePeer> peer_;
    vt::test::FakeServer catalog_;
    QString link_;
    Options options_;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(settings_core, Setup)

#include "settings_core_main.moc"
