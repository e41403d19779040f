#pragma once
// Startup: the interface's start-up sequence and its handling of the program window: the
// folders, the remembered monitor, the core, the window's size, place and full screen,
// window focus reaching the core, and the command-line options.
//
// Steps that belong to other parts of the interface are signals, emitted in order:
// inputStarting (remote input listens on the host channel, hostCall), rootStarting (the
// root view loads), servicesStarting (companion, themes, alerts), then the options run, with
// linkRequested / remoteKeyRequested / optionRequested for those that others act on.
//
// QML: Startup.begin(window, arguments, hostChannel) from the entry view; Startup.failed,
// Startup.failure, Startup.rootStarted, Startup.fullscreen, Startup.toggleFullscreen(), ...

#include "shell/launch_options.h"
#include "shell/monitors.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class CoreBridge;
class Nav;

class Startup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failedChanged)
    Q_PROPERTY(bool rootStarted READ rootStarted NOTIFY rootStartedChanged)
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(QString dataDir READ dataDir CONSTANT)
    Q_PROPERTY(QString cacheDir READ cacheDir CONSTANT)

  public:
    // No default constructor: QML would make a second Startup with it instead of calling create().
    explicit Startup(QObject* parent);
    static Startup* instance();
    static Startup* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void begin(QQuickWindow* window, const QStringList& arguments,
                           QObject* hostChannel);

    bool failed() const { return !failure_.isEmpty(); }
    QString failure() const { return failure_; }
    bool rootStarted() const { return rootStarted_; }
    bool fullscreen() const { return fullscreen_; }
    static QString dataDir();
    static QString cacheDir();
    vt::shell::StartupMonitor& startupMonitor() { return monitor_; }

    Q_INVOKABLE void setFullscreen(bool on);
    Q_INVOKABLE void toggleFullscreen() { setFullscreen(!fullscreen_); }
    Q_INVOKABLE void bringToFront();
    void moveTo(const vt::shell::Monitor& monitor);
    void placeOn(const vt::shell::Monitor& monitor);
    // Acts on the command line's options (public for the tests that start on one).
    void runOptions(const QStringList& arguments);

  signals:
    void failedChanged();
    void rootStartedChanged();
    void fullscreenChanged();
    void inputStarting();
    void rootStarting();
    void servicesStarting();
    // From the host's channel "app.vantrel/remote": "open" with a link, "command" with a name.
    void hostCall(const QString& method, const QVariant& argument);
    void linkRequested(const QString& link);
    void remoteKeyRequested(const QString& command);
    // An option whose screen acts on it: retro games, the remote dialog.
    void optionRequested(int kind, const QStringList& values);
    // "--pick-episode": the root view opens the episode picker for this series.
    void episodePickRequested(const QVariantMap& series);

  private slots:
    void onHostInvoked(const QString& method, const QVariant& argument);

  private:
    void configureWindow();
    void preloadPlayerOnceShown();
    void placeAtStartup();
    void watchWindow();
    void runOption(const vt::shell::LaunchOption& option);
    void runRemoteKeys(QList<vt::shell::RemoteKeyStep> steps);
    void fail(const QString& why);

    QPointer<QQuickWindow> window_;
    vt::shell::StartupMonitor monitor_;
    QString failure_;
    bool rootStarted_ = false;
    bool fullscreen_ = false;
    QRect normalGeometry_;
};
