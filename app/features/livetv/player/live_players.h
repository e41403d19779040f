#pragma once
// LivePlayers: where the live player's two views get their session. One session per live
// route, kept under the route's live key while the route is on the stack or in the live mini
// player, closed once it has left both; its media player is libmpv with the live buffer.
//
// QML: LivePlayers.session(route) (null for anything but a live route).

#include "features/livetv/player/live_session.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AppRoute;
class QQmlEngine;
class QJSEngine;

namespace vt {
struct FeatureEnv;
}

namespace vt::livetv {

class LivePlayers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    explicit LivePlayers(FeatureEnv& env, QObject* parent = nullptr);
    static LivePlayers& of(FeatureEnv& env);
    static LivePlayers* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE vt::livetv::LiveSession* session(AppRoute* route);
    int count() const { return int(sessions_.size()); }

  private:
    FeatureEnv& env_;
    QHash<QString, QPointer<LiveSession>> sessions_;
};

} // namespace vt::livetv
