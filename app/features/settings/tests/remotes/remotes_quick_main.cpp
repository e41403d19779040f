// Qt Quick Test runner for the Remotes page and its dialogs: the fake core answers
// "remotes.setAction" (refusing the code "KEY_BAD"), logs every call to a file the tests read,
// and the tests post the "remotes", "remoteLearn" and "companionState" events. A stub
// `gnome-control-center` first on PATH records how "Bluetooth settings" started it.

#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

QJsonObject script() {
    return {
        {"replies", QJsonObject{{vt::names::cmd::remotes_setAction,
                                 QJsonObject{{"ok", true}, {"v", QJsonValue()}}}}},
        {"byArg",
         QJsonObject{
             {vt::names::cmd::remotes_setAction,
              QJsonObject{{"code", QJsonObject{{"KEY_BAD",
                                                QJsonObject{{"ok", false},
                                                            {"e", "unknown action down"}}}}}}}}}};
}

// A program that writes its arguments, one a line, to log.
void writeStub(const QString& path, const QString& log) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(log).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class CoreLog : public QObject {
    Q_OBJECT
  public:
    CoreLog(QString path, QString bluetooth)
        : path_(std::move(path)), bluetooth_(std::move(bluetooth)) {}
    Q_INVOKABLE QString read() const { return readFile(path_); }
    // What the stub settings program was started with.
    Q_INVOKABLE QString bluetooth() const { return readFile(bluetooth_); }
    // A press and release of a key that QtTest's keyClick cannot name (the media keys), sent
    // to the window as the system would.
    Q_INVOKABLE void press(QObject* window, int key) const {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &event);
        }
    }

  private:
    static QString readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString path_;
    QString bluetooth_;
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        const QDir tmp = vt::testing::scratchFolder("vt-remote-settings-quick-test");
        logPath_ = vt::testing::useLoggedFakeCore(tmp, script());
        bluetoothLog_ = tmp.filePath("bluetooth.log");
        QFile::remove(bluetoothLog_);
        QDir(tmp.filePath("bin")).removeRecursively();
        QDir().mkpath(tmp.filePath("bin"));
        writeStub(tmp.filePath("bin/gnome-control-center"), bluetoothLog_);
        qputenv("PATH", (tmp.filePath("bin") + ":" + qgetenv("PATH")).toLocal8Bit());
        vt::testing::startCore(vt::testing::treePath(VT_FAKE_CORE_DIR), tmp);
        vt::testing::startInput();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        engine->rootContext()->setContextProperty(QStringLiteral("coreLog"),
                                                  new CoreLog(logPath_, bluetoothLog_));
    }

  private:
    QString logPath_;
    QString bluetoothLog_;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(remote_settings_quick, Setup)

#include "remotes_quick_main.moc"
