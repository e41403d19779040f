#pragma once
// Players: where player screens get their session. It joins a PlaybackSession to the rest of the
// interface: the core bridge, the GUI thread's timers, libmpv, the settings and progress of
// AppState, the window's full screen, Nav and remote input.
//
// QML: session = Players.open(route, screenItem) (the session lives as long as the item).

#include "routes.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace vt::player {

class PlaybackSession;

class Players : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    static Players* instance();
    static Players* create(QQmlEngine*, QJSEngine*);
    ~Players() override;

    // A started session for the route, owned by owner.
    Q_INVOKABLE vt::player::PlaybackSession* open(PlayerRoute* route, QObject* owner);

  private:
    Players();
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace vt::player
