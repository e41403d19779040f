// Qt Quick Test runner for the title screens: the title page, the stream list, the dialogs,
// the trailer page (with a stand-in web view) and the content-warnings panel, against the fake
// core, which each test scripts through "fake.script". Screens are saved as PNGs under
// build/test-screens/.

#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
  public:
    void startCore() {
        static bool done = false;
        if (done) return;
        done = true;
        const QDir tmp = vt::testing::scratchFolder("vt-titles-quick");
        auto picture = [&](const char* name, QSize size, QColor a, QColor b) {
            QImage img(size, QImage::Format_ARGB32);
            QPainter p(&img);
            QLinearGradient g(0, 0, size.width(), size.height());
            g.setColorAt(0, a);
            g.setColorAt(1, b);
            p.fillRect(img.rect(), g);
            p.setPen(QPen(QColor(255, 255, 255, 90), 6));
            p.drawEllipse(img.rect().center(), size.height() / 4, size.height() / 4);
            p.end();
            const QString path = tmp.filePath(QString::fromLatin1(name));
            img.save(path, "PNG");
            return path;
        };
        const QJsonObject images{
            {"http://img/poster", picture("poster.png", {400, 600}, "#3B4A7A", "#C2A274")},
            {"http://img/bg", picture("bg.png", {1280, 720}, "#1B2C4F", "#7A3E5C")},
            {"http://img/wide", picture("wide.png", {640, 360}, "#1E5B6E", "#B4707C")},
            {"http://img/logo", picture("logo.png", {300, 70}, "#EDEDF2", "#C2A274")}};
        vt::testing::useFakeCoreScript(tmp, QJsonObject{{"images", images}});
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }

  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        startCore();
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        vt::testing::listenForStrayRequests(engine);
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(titles_quick_test, Setup)

#include "titles_quick_main.moc"
