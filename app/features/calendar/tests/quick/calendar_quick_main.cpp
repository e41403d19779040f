// Qt Quick Test runner for the calendar tab: the fake core serves the posters; the tests post
// the "calendar" states, and files handed to the desktop's opener are recorded ("fileOpens").

#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QtQuickTest>

namespace {

// Draws a 200 by 300 diagonal gradient, so the tests need no image files. The colour pair is i %
// 6, so posters 1 to 6 all differ, the sixth using the first pair.
QString poster(const QDir& dir, int i) {
    static const char* colours[][2] = {{"#3B4A7A", "#C2A274"}, {"#1E5B6E", "#B4707C"},
                                       {"#6E3B5B", "#E0B36A"}, {"#2F6E4A", "#9AC2E0"},
                                       {"#7A3B3B", "#74A2C2"}, {"#4A4A7A", "#E07A6A"}};
    QImage img(QSize(200, 300), QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 200, 300);
    g.setColorAt(0, QColor(colours[i % 6][0]));
    g.setColorAt(1, QColor(colours[i % 6][1]));
    p.fillRect(img.rect(), g);
    // The painter has to be finished with the image before it is saved.
    p.end();
    const QString path = dir.filePath(QString("poster%1.png").arg(i));
    img.save(path, "PNG");
    return path;
}

} // namespace

// Stands in for the desktop's opener of files: records what it was handed.
class FileOpens : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList paths MEMBER paths_ NOTIFY changed)
  public:
    using QObject::QObject;
  public slots:
    // Called by QDesktopServices through its name, so it must stay a slot called "open" that takes
    // a QUrl.
    void open(const QUrl& url) {
        paths_ << url.toLocalFile();
        emit changed();
    }
  signals:
    void changed();

  private:
    QStringList paths_;
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    // The posters and the script that maps their addresses to files are made before the core is
    // started on the same folder.
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-calendar-quick-test");
        QJsonObject images;
        for (int i = 1; i <= 6; ++i)
            images.insert(QString("http://img/tt%1").arg(i), poster(tmp, i));
        vt::testing::useFakeCoreScript(tmp, {{"images", images}});
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        vt::testing::listenForStrayRequests(engine);
        // The engine owns the recorder. QObject emits destroyed before it deletes its children, so
        // the handler is unset while the recorder still exists, and QDesktopServices is never left
        // with a deleted receiver.
        auto* opens = new FileOpens(engine);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), opens, "open");
        QObject::connect(engine, &QObject::destroyed,
                         [] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        engine->rootContext()->setContextProperty(QStringLiteral("fileOpens"), opens);
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(calendar_quick, Setup)

#include "calendar_quick_main.moc"
