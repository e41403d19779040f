#pragma once
// The cast screen's route: the player route made for the stream being cast (the integrated
// player's, with the stream now playing), the receiver chosen in the picker and the position at
// the hand-over. Its identity is "cast " and the video id.

#include "features/streams/player_route.h"
#include "frame/app_route.h"

#include <QJsonObject>
#include <QObject>

namespace RouteKind {
inline constexpr Kind cast = of("cast");
} // namespace RouteKind

class CastRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(PlayerRoute* player MEMBER player CONSTANT)
    Q_PROPERTY(QJsonObject device MEMBER device CONSTANT)
    Q_PROPERTY(qint64 startMs MEMBER startMs CONSTANT)
    VT_ROUTE_KIND(cast, "cast " + (player ? player->videoId : QString()))
  public:
    // The route takes the player route as its child.
    CastRoute(PlayerRoute* player, QJsonObject device, qint64 startMs, QObject* parent = nullptr);

    PlayerRoute* player = nullptr;
    QJsonObject device;
    qint64 startMs = 0;
};
