// Qt Quick Test runner for input's views: binds the fake core, sends the window's keys through
// remote input and adds the module's folder as an import path. A screen model with a remote
// table of its own is `keyTable`.

#include "input/remote_table.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

// Search is its screen's own; what it took is in log.
class KeyTable : public QObject, public vt::input::RemoteTable {
    Q_OBJECT
    Q_INTERFACES(vt::input::RemoteTable)
    Q_PROPERTY(QStringList log READ log NOTIFY logChanged)
  public:
    using QObject::QObject;
    QStringList log() const { return log_; }
    Q_INVOKABLE void clear() {
        log_.clear();
        emit logChanged();
    }
    bool remoteCommand(vt::input::RemoteCommand command) override;
    bool search() { return took("search"); }

  signals:
    void logChanged();

  private:
    bool took(const QString& what) {
        log_ << what;
        emit logChanged();
        return true;
    }
    QStringList log_;
};

constexpr vt::input::RemoteBinding<KeyTable> kKeyTableRemote[] = {
    {vt::input::RemoteCommand::search, &KeyTable::search},
};

bool KeyTable::remoteCommand(vt::input::RemoteCommand command) {
    return vt::input::dispatch<KeyTable>(*this, kKeyTableRemote, command);
}

} // namespace

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR),
                               vt::testing::scratchFolder("vt-input-quick-test"));
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("keyTable"), new KeyTable(engine));
    }
};

VT_QUICK_TEST_MAIN_WITH_SETUP(input_quick, Setup)

#include "input_quick_main.moc"
