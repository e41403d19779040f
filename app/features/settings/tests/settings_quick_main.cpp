// Qt Quick Test runner for the settings screen, the Add-ons page and the browser: the fake
// core serves the logos and scripted answers, the window's keys go through remote input, and
// the web-link opener records what it was handed (`openedLinks`).

#include "input/web_links.h"
#include "shell/feature_root.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

QString logo(const QDir& dir) {
    QImage img(96, 96, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor("#7C5CFF"));
    p.setPen(Qt::NoPen);
    p.drawEllipse(8, 8, 80, 80);
    p.end();
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    img.save(path, "PNG");
    return path;
}

} // namespace

class LinkLog : public QObject {
    Q_OBJECT
  public:
    Q_INVOKABLE QStringList opened() const { return opened_; }
    QStringList opened_;
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-settings-quick-test");
        vt::testing::useFakeCoreScript(
            tmp, QJsonObject{{"images", QJsonObject{{"http://img/logo", logo(tmp)}}}});
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::shell::programLinks().setSink(
            [this](const QUrl& url) { links_.opened_ << url.toString(); });
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        engine->rootContext()->setContextProperty(QStringLiteral("openedLinks"), &links_);
    }

  private:
    LinkLog links_;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(settings_quick, Setup)

#include "settings_quick_main.moc"
