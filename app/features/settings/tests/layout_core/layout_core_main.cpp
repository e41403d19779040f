// Qt Quick Test runner for the Home layout, Display and Screensaver pages against the real core:
// the add-on SDK peer with three catalogues (its Home rows), a collections file served on
// loopback, every other web address on a closed loopback port. The whole interface is up (route
// stack, remote input); `startup.run` hands the start-up options over as the program's command
// line would, and `files.read` gives a file of the data folder as the tests' read-back.

#include "shell/startup.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include "http/endpoints.h"
#include "support/fake_web.h"
#include "support/node_peer.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

class Options : public QObject {
    Q_OBJECT
  public:
    Q_INVOKABLE void run(const QStringList& arguments) {
        vt::testing::runStartupOptions(arguments);
    }
    // Remote input follows this window (the test makes a new one for each case).
    Q_INVOKABLE void watch(QQuickWindow* window) { vt::testing::watchWindow(window); }
};

// The data folder's files as the core and the interface left them.
class Files : public QObject {
    Q_OBJECT
  public:
    explicit Files(QString folder) : folder_(std::move(folder)) {}
    Q_INVOKABLE QString read(const QString& name) const {
        QFile file(folder_ + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

  private:
    QString folder_;
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        qputenv("NODE_PATH", vt::test::tree_path(VT_ADDON_MODULES).c_str());
        peer_ = std::make_unique<vt::test::NodePeer>(vt::test::tree_path(VT_LAYOUT_PEER));
        if (peer_->port() == 0) qFatal("the add-on peer did not start");
        link_ = QString::fromStdString(peer_->base()) + "/manifest.json";
        // A pack of one folder of the peer's first catalogue.
        files_.routes().Get("/packs/picks.json", [](const httplib::Request&,
                                                    httplib::Response& res) {
            res.set_content(R"({"name":"Peer picks","collections":[{"id":"picks","title":"Picks",)"
                            R"("folders":[{"id":"first","title":"First","sources":[)"
                            R"({"type":"movie","catalogId":"first"}]}]}]})",
                            "application/json");
        });
        files_.start();
        for (const auto& entry : vt::endpoints::table()) {
            const std::string name(entry.name);
            ::setenv(("VANTREL_ENDPOINT_" + name).c_str(), "http://127.0.0.1:1", 1);
        }
        const QString data = QDir(dir_.path()).filePath(QStringLiteral("data"));
        data_ = std::make_unique<Files>(data);
        vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), QDir(dir_.path()));
        // The remembered monitor lives in the same data folder, as the program's start-up has it.
        Startup::instance()->startupMonitor().load(data);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        engine->rootContext()->setContextProperty(QStringLiteral("peerLink"), link_);
        engine->rootContext()->setContextProperty(QStringLiteral("packLink"),
                                                  QString::fromStdString(files_.base()) +
                                                      QStringLiteral("/packs/picks.json"));
        engine->rootContext()->setContextProperty(QStringLiteral("startup"), &options_);
        engine->rootContext()->setContextProperty(QStringLiteral("files"), data_.get());
    }
    void cleanupTestCase() {
        files_.stop();
        peer_.reset();
    }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<vt::test::NodePeer> peer_;
    vt::test::FakeServer files_;
    std::unique_ptr<Files> data_;
    QString link_;
    Options options_;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(layout_core, Setup)

#include "layout_core_main.moc"
