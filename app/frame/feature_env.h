#pragma once
// FeatureEnv: everything a feature is given by the rest of the interface, in one place: the
// core, the clock, the navigation, the host around it (settings and progress, the window's full
// screen, remote input), the opener of web links, the wall clock and the objects the features
// share. The shell's root makes the program's one (programEnv) and hands it to every feature; a
// view model made by QML takes it from there, a test builds its own with fakes. No feature
// reaches the shell any other way.

#include "bridge/core_link.h"
#include "frame/app_tab.h"
#include "frame/feature_shared.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class AppRoute;
class QObject;

namespace vt::input {
enum class RemoteCommand; // input/remote_command.h
}
namespace RouteKind {
enum Kind : int;  // route_kind.h, which the files that name a kind include
enum Group : int; // the same
} // namespace RouteKind

namespace vt {

using bridge::CoreLink;
using bridge::InputClock;

// The mini views' slots (FeatureNav::miniRoute and the rest).
namespace miniSlot {
inline const QString film = QStringLiteral("film");
inline const QString live = QStringLiteral("live");
} // namespace miniSlot

// The navigation as features use it: by route, never by what a screen shows. A feature that
// opens another's screen makes that feature's route with its maker (details::route,
// streams::route, player::route, beside each route class) and pushes it. A screen knows its own
// route by its sequence number.
class FeatureNav {
  public:
    virtual ~FeatureNav() = default;
    virtual bool isTop(qint64 routeSeq) const = 0;
    // A route a feature made; navigation owns it from here on. Null pushes nothing.
    virtual void push(AppRoute* route) = 0;
    // Puts the route in place of the top one (never of the main route); navigation owns it.
    virtual void replace(AppRoute* route) = 0;
    virtual void pop() = 0;

    // The kind of the route on top of the stack; the main route's here.
    virtual RouteKind::Kind topKind() const;
    // The kinds of the routes on the stack, the main route first; only the top one's here.
    virtual QList<RouteKind::Kind> stackKinds() const;
    // Pops while a route of the group is on the stack, whatever was opened over it, never the
    // main route: a feature's "close my screens". Stops when a pop leaves the stack as it was.
    void popGroup(RouteKind::Group group);
    virtual void showTab(AppTab::Tab tab) { Q_UNUSED(tab); }
    // Whether the tab is current with the main route on top: now, and after every change of
    // the navigation until owner goes.
    virtual void followTab(QObject* owner, AppTab::Tab tab, std::function<void(bool)> onScreen) {
        Q_UNUSED(owner);
        Q_UNUSED(tab);
        Q_UNUSED(onScreen);
    }
    // The main screen's current tab, whatever route is on top: now, and after every change of
    // the navigation until owner goes.
    virtual void followCurrentTab(QObject* owner, std::function<void(AppTab::Tab)> onChange) {
        Q_UNUSED(owner);
        Q_UNUSED(onChange);
    }

    // The mini views: a slot, by name (miniSlot::film, the film player's corner; miniSlot::live,
    // the live tab's header), holds at most one route moved off the stack that plays on in a
    // small view. The slot's route (null when empty) and whether it is this one; moving the
    // route on the stack into the slot (stream lists above a film leave the stack with it);
    // putting the slot's route back on top of the stack; emptying the slot (its route ends
    // unless it is elsewhere); and the slot's changes until owner goes.
    virtual AppRoute* miniRoute(const QString& slot) const {
        Q_UNUSED(slot);
        return nullptr;
    }
    virtual bool inMini(const QString& slot, qint64 routeSeq) const {
        Q_UNUSED(slot);
        Q_UNUSED(routeSeq);
        return false;
    }
    virtual void enterMini(const QString& slot, qint64 routeSeq) {
        Q_UNUSED(slot);
        Q_UNUSED(routeSeq);
    }
    virtual void exitMini(const QString& slot) { Q_UNUSED(slot); }
    virtual void closeMini(const QString& slot) { Q_UNUSED(slot); }
    virtual void followMini(const QString& slot, QObject* owner, std::function<void()> changed) {
        Q_UNUSED(slot);
        Q_UNUSED(owner);
        Q_UNUSED(changed);
    }
    // Whether the route is on the stack or in a mini view, and every change of the stack or of
    // a slot until owner goes.
    virtual bool holdsRoute(qint64 routeSeq) const {
        Q_UNUSED(routeSeq);
        return false;
    }
    virtual void followRoutes(QObject* owner, std::function<void()> changed) {
        Q_UNUSED(owner);
        Q_UNUSED(changed);
    }
};

// The program around a feature, beyond the core and the navigation: the user's settings and
// watching progress as the core last published them, the window's full screen and remote
// input. This base is the host of a test that needs none of it: no settings, no progress, a
// window that stays as it is, no remote input.
class FeatureHost {
  public:
    virtual ~FeatureHost() = default;

    // A setting of the last "playerSettings", undefined when the user has none.
    virtual QJsonValue setting(const QString& key) const {
        Q_UNUSED(key);
        return QJsonValue(QJsonValue::Undefined);
    }
    // Goes to the core ("player.set"); the value comes back with the next "playerSettings".
    virtual void setSetting(const QString& key, const QJsonValue& value) {
        Q_UNUSED(key);
        Q_UNUSED(value);
    }
    // The saved position of a video when its progress is resumable.
    virtual std::optional<qint64> resumeMs(const QString& videoId) const {
        Q_UNUSED(videoId);
        return std::nullopt;
    }
    virtual bool fullscreen() const { return false; }
    virtual void setFullscreen(bool on) { Q_UNUSED(on); }
    // Restores the window when minimised, shows it and gives it the focus.
    virtual void bringToFront() {}

    // A handler sees every remote command before the screens; it returns true when it took it.
    virtual int addRemoteHandler(std::function<bool(input::RemoteCommand)> handler) {
        Q_UNUSED(handler);
        return 0;
    }
    virtual void removeRemoteHandler(int id) { Q_UNUSED(id); }
    // Runs a command as if the source had sent it.
    virtual void runRemote(input::RemoteCommand command, const QString& source) {
        Q_UNUSED(command);
        Q_UNUSED(source);
    }

    // The settings' and the full screen's changes, until owner goes.
    virtual void followSettings(QObject* owner, std::function<void()> changed) {
        Q_UNUSED(owner);
        Q_UNUSED(changed);
    }
    virtual void followFullscreen(QObject* owner, std::function<void()> changed) {
        Q_UNUSED(owner);
        Q_UNUSED(changed);
    }
};

struct FeatureEnv {
    CoreLink& core;
    InputClock& clock;
    FeatureNav& nav;
    FeatureHost& host;
    // Opens a web address in the desktop's browser; false when it was not handed on.
    std::function<bool(const QString& url)> openUrl;
    std::function<QDateTime()> now;
    // What one feature hands to another (see feature_shared.h).
    FeatureShared& shared;
};

// The program's, made once by the shell's root (shell/feature_root.cpp).
FeatureEnv& programEnv();

} // namespace vt
