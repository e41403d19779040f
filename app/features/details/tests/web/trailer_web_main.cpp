// The trailer page's real web view, once: under an X server with software GL it loads a local
// fake embed page of the video site (served here on 127.0.0.1) and reports it ready.

#include "platform/web_engine.h"
#include "testing/gl_driver.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQuickTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <memory>

// Made before the application, which Qt Quick Test makes on xcb (vt_app_quick_test XCB): the
// web engine is set up first, the site once the application is there.
class EmbedSite : public QObject {
    Q_OBJECT
  public:
    EmbedSite() {
        // The program's own rule: the suite runs as root, so the web engine starts without
        // its sandbox only if the rule gives that.
        vt::platform::prepare_web_engine();
        QtWebEngineQuick::initialize();
    }

  public slots:
    void applicationAvailable() {
        server_ = std::make_unique<QTcpServer>();
        server_->listen(QHostAddress::LocalHost, 0);
        connect(server_.get(), &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    const QByteArray body =
                        "<!doctype html><html><body style=\"background:#111;color:#eee\">"
                        "<h1>embed page</h1></body></html>";
                    const QByteArray status =
                        request.startsWith("GET /embed/dQw4w9WgXcQ?autoplay=1") ? "200 OK"
                                                                                : "404 Not Found";
                    socket->write("HTTP/1.1 " + status +
                                  "\r\nContent-Type: text/html\r\nConnection: close\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        qputenv("VANTREL_ENDPOINT_VIDEO_SITE",
                "http://127.0.0.1:" + QByteArray::number(server_->serverPort()));
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR));
    }
    // While the application is still there.
    void cleanupTestCase() {
        server_.reset();
        vt::testing::keepGlDriversLoaded();
    }

  private:
    std::unique_ptr<QTcpServer> server_;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(trailer_web_test, EmbedSite)

#include "trailer_web_main.moc"
