/*
 * Lets QML tests read back what the program did. showCoreLog puts one CoreLog object on the
 * engine's root context and has the program's link sink append opened addresses to it.
 */
#include "testing/fake_core_log.h"

#include "input/web_links.h"
#include "shell/feature_root.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

namespace vt::testing {
namespace {

class CoreLog : public QObject {
    Q_OBJECT
  public:
    explicit CoreLog(QString path) : path_(std::move(path)) {}
    Q_INVOKABLE QString read() const {
        // The file is opened anew at each call, so lines added since the last read show up; one
        // that cannot be opened reads as empty.
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    Q_INVOKABLE QStringList opened() const { return opened_; }
    Q_INVOKABLE QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    QStringList opened_;

  private:
    QString path_;
};

} // namespace

void showCoreLog(QQmlEngine* engine, const QString& logPath) {
    auto* log = new CoreLog(logPath);
    // The sink holds a bare pointer, so log must live as long as the sink may be called.
    vt::shell::programLinks().setSink([log](const QUrl& url) { log->opened_ << url.toString(); });
    engine->rootContext()->setContextProperty(QStringLiteral("coreLog"), log);
}

} // namespace vt::testing

#include "fake_core_log.moc"
