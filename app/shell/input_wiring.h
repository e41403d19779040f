#pragma once
// Remote input and the features (links, episode alerts, the update prompt, the profile menu)
// joined to the rest of the interface: the core bridge, the navigation model, the shell's root
// actions, the start-up's window and host channel.
// One InputWiring lives for the process (it is remote input's one instance); the QML
// singletons of input_qml.h hand out its parts.

#include "features/alerts/episode_alerts.h"
#include "features/links/links.h"
#include "features/profiles/profile_menu_model.h"
#include "features/updates/update_model.h"
#include "focus/quick_focus.h"
#include "frame/feature_env.h"
#include "input/remote_input.h"
#include "shell/input_adapters.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQuickItem;
class QQuickWindow;
class QWindow;
class QQmlEngine;
class QJSEngine;

namespace vt::input {

// What the QML overlays react to: the on-screen keyboard asked for a box.
class InputDialogs : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

  signals:
    void keyboardRequested(QObject* box);
    // The profile menu's "Join a watch party": the party dialog opens once the menu closed.
    void joinPartyRequested();
};

class InputWiring : public QObject {
    Q_OBJECT
  public:
    static InputWiring* instance();

    RemoteInput& input() { return *input_; }
    updates::UpdateModel& updates() { return *updates_; }
    profiles::ProfileMenuModel& profileMenu() { return *profileMenu_; }
    InputDialogs& dialogs() { return dialogs_; }
    links::LinkOpener& links() { return *links_; }

    // Start-up steps: input listens before the root view shows; alerts and updates after.
    void startInput();
    void startServices();
    // Keys of this window go through remote input from now on (the root's window is watched
    // by itself; a test's window is handed in).
    void watch(QQuickWindow* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    InputWiring();
    QQuickWindow* window() const;
    void followCover();
    void attachOverlays();

    FeatureEnv& env_;
    ProgramParts parts_;
    InputDialogs dialogs_;
    std::unique_ptr<ShellLink> shell_;
    std::unique_ptr<QuickFocus> focus_;
    std::unique_ptr<links::LinkActions> linkActions_;
    std::unique_ptr<alerts::AlertActions> alertActions_;
    std::unique_ptr<vt::platform::Power> power_;
    std::unique_ptr<alerts::DBusNotifier> notifier_;
    std::unique_ptr<RemoteInput> input_;
    std::unique_ptr<links::LinkOpener> links_;
    std::unique_ptr<alerts::EpisodeAlerts> alerts_;
    std::unique_ptr<updates::UpdateModel> updates_;
    std::unique_ptr<profiles::ProfileMenuModel> profileMenu_;
    // Held as a QWindow: the window's own events still come while ~QWindow runs, when it is a
    // QQuickWindow no more. watchedQuick() is null then.
    QPointer<QWindow> watched_;
    QQuickWindow* watchedQuick() const;
    QPointer<QQuickItem> overlays_;
};

} // namespace vt::input
