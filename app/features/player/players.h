#pragma once
// Players: where player screens get their session. It gives a PlaybackSession the program's
// env (core, clock, navigation, host), libmpv and the title screens' best-stream starter.
// The QML engine makes the one it hands out; it holds nothing of its own.
//
// QML: session = Players.open(route, screenItem) (the session lives as long as the item).

#include <QObject>
#include <QtQml/qqmlregistration.h>

class PlayerRoute;

namespace vt::player {

class PlaybackSession;

class Players : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    // A started session for the route, owned by owner.
    Q_INVOKABLE vt::player::PlaybackSession* open(PlayerRoute* route, QObject* owner);
};

} // namespace vt::player
