// Qt Quick Test runner for the settings screen, the Add-ons page and the browser: the fake
// core serves the logos and scripted answers, the window's keys go through remote input, and
// the web-link opener records what it was handed (`openedLinks`).

// quick_focus.h, through input_wiring.h, needs the whole window type.
#include <QQuickWindow>

#include "appstate.h"
#include "core_bridge.h"
#include "input_wiring.h"
#include "web_links.h"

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
        const QDir tmp(QDir::temp().filePath(QStringLiteral("vt-settings-quick-test")));
        QDir().mkpath(tmp.path());
        QFile file(tmp.filePath("script.json"));
        file.open(QIODevice::WriteOnly);
        file.write(
            QJsonDocument(QJsonObject{{"images", QJsonObject{{"http://img/logo", logo(tmp)}}}})
                .toJson());
        file.close();
        qputenv("VT_FAKE_CORE_SCRIPT", file.fileName().toLocal8Bit());
        AppState::instance()->listen();
        auto loaded = CoreBridge::instance()->load(QStringLiteral(VT_FAKE_CORE_DIR));
        if (!loaded) qFatal("fake core: %s", qPrintable(loaded.error()));
        CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName),
                                      tmp.filePath("data"), tmp.filePath("cache"));
        vt::input::WebLinks::instance()->setSink(
            [this](const QUrl& url) { links_.opened_ << url.toString(); });
        auto* wiring = vt::input::InputWiring::instance();
        wiring->startInput();
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, wiring,
                         [wiring](QWindow* w) { wiring->watch(qobject_cast<QQuickWindow*>(w)); });
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral(VT_DATA_DIR));
        const QString screens = QStringLiteral(VT_BINARY_DIR "/test-screens");
        QDir().mkpath(screens);
        engine->rootContext()->setContextProperty(QStringLiteral("screensDir"), screens);
        engine->rootContext()->setContextProperty(QStringLiteral("openedLinks"), &links_);
    }

  private:
    LinkLog links_;
};

QUICK_TEST_MAIN_WITH_SETUP(settings_quick, Setup)

#include "settings_quick_main.moc"
