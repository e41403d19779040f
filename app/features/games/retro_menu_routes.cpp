/*
 * Registers the names and QML screens of three menu routes and builds each route from a loose
 * field map. A screen row's lambda turns the map into a route object, and the pause menu's goes
 * through JSON first so that one parser serves both a map and an event.
 */
#include "features/games/retro_menu_routes.h"

#include "bridge/json_read.h"
#include "frame/screen_table.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vt::games {

RetroPauseRoute* RetroPauseRoute::fromEvent(const QJsonObject& event) {
    // A missing or non-array "discs" gives an empty list. Each entry is appended, string or not,
    // so positions stay those of the event's array.
    QStringList discs;
    for (const QJsonValue& d : event.value("discs").toArray())
        discs.append(d.isString() ? d.toString() : json::text(d));
    const QJsonValue shot = event.value("screenshot");
    return new RetroPauseRoute(event.value("id").toString(), event.value("system").toString(),
                               shot.isString() ? shot.toString() : QString(), discs,
                               int(json::integer(event.value("disc")).value_or(0)));
}

} // namespace vt::games

VT_ROUTE_KINDS({"retroPause", RouteKind::retroPause, RouteKind::retroMenus},
               {"retroOptions", RouteKind::retroOptions}, {"retroCheats", RouteKind::retroCheats})
VT_SCREEN_ROWS({RouteKind::retroPause, "features/games/RetroPauseScreen.qml",
                [](const QVariantMap& f) -> AppRoute* {
                    return vt::games::RetroPauseRoute::fromEvent(QJsonObject::fromVariantMap(f));
                }},
               {RouteKind::retroOptions, "features/games/RetroOptionsScreen.qml",
                [](const QVariantMap& f) -> AppRoute* {
                    // A field absent from the map becomes an empty string, so leaving out "gameId"
                    // opens the options for the whole system.
                    return new vt::games::RetroOptionsRoute(
                        f.value("system").toString(), f.value("name").toString(),
                        f.value("gameId").toString(), f.value("title").toString());
                }},
               {RouteKind::retroCheats, "features/games/RetroCheatsScreen.qml",
                [](const QVariantMap& f) -> AppRoute* {
                    return new vt::games::RetroCheatsRoute(f.value("gameId").toString(),
                                                           f.value("title").toString());
                }})
