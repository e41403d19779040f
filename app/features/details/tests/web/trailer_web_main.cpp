// The trailer page's real web view, once: under an X server with software GL it loads a local
// fake embed page of the video site (served here on 127.0.0.1) and reports it ready.

#include "gl_driver.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQuickTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

class EmbedSite : public QObject {
    Q_OBJECT
  public:
    EmbedSite() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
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
                "http://127.0.0.1:" + QByteArray::number(server_.serverPort()));
    }

  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral(VT_DATA_DIR));
    }

  private:
    QTcpServer server_;
};

int main(int argc, char** argv) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // the tests run as root
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    EmbedSite site;
    const int result =
        quick_test_main_with_setup(argc, argv, "trailer_web_test", QUICK_TEST_SOURCE_DIR, &site);
    vt::testing::keepGlDriversLoaded();
    return result;
}

#include "trailer_web_main.moc"
