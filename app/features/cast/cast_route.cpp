#include "features/cast/cast_route.h"

#include "frame/screen_table.h"

CastRoute::CastRoute(PlayerRoute* player_, QJsonObject device_, qint64 startMs_, QObject* parent)
    : AppRoute(parent), player(player_), device(std::move(device_)), startMs(startMs_) {
    if (player) player->setParent(this);
}

VT_ROUTE_KINDS({"cast", RouteKind::cast})
// Made by the player's cast control, never by QML.
VT_SCREEN_ROWS({RouteKind::cast, "features/cast/CastScreen.qml"})
