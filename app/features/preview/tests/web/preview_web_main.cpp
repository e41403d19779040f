// The hover preview's real web view under an X server with software GL: a local page stands
// for the video site, whose "/embed/<id>" holds a <video> of a clip that ffmpeg makes here, or,
// for one id, the player's error box. The fake core answers "meta.find" with those trailers and
// holds "hoverTrailers" on.

#include "platform/web_engine.h"
#include "testing/gl_driver.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQuickTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

#include <memory>

using vt::testing::okReply;

namespace {

// CPU time of this process and every process below it (the web engine's), in milliseconds.
double treeCpuMs() {
    const double tick = double(sysconf(_SC_CLK_TCK));
    QMap<qint64, qint64> parents;
    QMap<qint64, double> cpu;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13) continue;
        parents[pid] = fields[1].toLongLong();
        cpu[pid] = (fields[11].toDouble() + fields[12].toDouble()) / tick * 1000.0;
    }
    const qint64 self = getpid();
    double total = 0;
    for (auto it = cpu.begin(); it != cpu.end(); ++it) {
        for (qint64 p = it.key(); p > 1; p = parents.value(p, 0)) {
            if (p == self) {
                total += it.value();
                break;
            }
        }
    }
    return total;
}

class ProcessClock : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    Q_INVOKABLE double treeCpuMs() const { return ::treeCpuMs(); }
};

QByteArray page(const QByteArray& body) {
    return "<!doctype html><html><body style=\"margin:0;background:transparent\">" + body +
           "</body></html>";
}

class EmbedSite : public QObject {
    Q_OBJECT
  public:
    explicit EmbedSite(QString clip) : clip_(std::move(clip)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket,
                        [this, socket] { answer(socket, socket->readAll()); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        qputenv("VANTREL_ENDPOINT_VIDEO_SITE",
                "http://127.0.0.1:" + QByteArray::number(server_.serverPort()));
    }

  private:
    void answer(QTcpSocket* socket, const QByteArray& request) {
        const QByteArray path = request.split(' ').value(1);
        QByteArray status = "200 OK", type = "text/html", body;
        if (path.startsWith("/embed/PlayingClip?autoplay=1&mute=1")) {
            body = page("<video src=\"/clip.webm\" autoplay muted loop playsinline "
                        "style=\"width:100%;height:100%\"></video>"
                        "<div class=\"ytp-chrome-bottom\">controls</div>");
        } else if (path.startsWith("/embed/BrokenClips?")) {
            body = page("<div class=\"ytp-error\">This video is unavailable.</div>");
        } else if (path == "/clip.webm") {
            QFile file(clip_);
            file.open(QIODevice::ReadOnly);
            body = file.readAll();
            type = "video/webm";
        } else {
            status = "404 Not Found";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                      "\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QString clip_;
    QTcpServer server_;
};

QJsonObject meta(const QString& id, const QString& trailer) {
    return {{"id", id},
            {"type", "movie"},
            {"name", "Northern Lights"},
            {"releaseInfo", "2019"},
            {"trailers", QJsonArray{trailer}}};
}

// Made before the application, which Qt Quick Test makes on xcb (vt_app_quick_test XCB): the
// web engine is set up first, the site and the core once the application is there.
class Setup : public QObject {
    Q_OBJECT
  public:
    Setup() {
        // The program's own rule: the suite runs as root, so the web engine starts without
        // its sandbox only if the rule gives that.
        vt::platform::prepare_web_engine();
        QtWebEngineQuick::initialize();
    }

  public slots:
    void applicationAvailable() {
        const QDir dir = vt::testing::scratchFolder("vt-preview-web-test");
        const QString clip = dir.filePath("clip.webm");
        if (!QFile::exists(clip)) {
            const int made =
                QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f",
                                             "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t",
                                             "4", "-c:v", "libvpx", "-b:v", "300k", clip});
            if (made != 0) qFatal("ffmpeg could not make the clip");
        }
        site_ = std::make_unique<EmbedSite>(clip);
        const QJsonObject byArg{
            {vt::names::cmd::meta_find,
             QJsonObject{{"id", QJsonObject{{"tt1", okReply(meta("tt1", "PlayingClip"))},
                                            {"tt2", okReply(meta("tt2", "BrokenClips"))}}}}}};
        vt::testing::useFakeCoreScript(dir, QJsonObject{{"byArg", byArg}});
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), dir);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("processClock"),
                                                  new ProcessClock(engine));
    }
    // While the application is still there.
    void cleanupTestCase() {
        site_.reset();
        vt::testing::keepGlDriversLoaded();
    }

  private:
    std::unique_ptr<EmbedSite> site_;
};

} // namespace

VT_QUICK_TEST_MAIN_WITH_SETUP(preview_web_test, Setup)

#include "preview_web_main.moc"
