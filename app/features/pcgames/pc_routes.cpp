/*
 * Registers the two PC games routes by name and ties each to its QML screen and to a function that
 * makes the route from the QML fields. A missing field reads as an empty string, so it is refused
 * like an empty one.
 */
#include "features/pcgames/pc_routes.h"

#include "frame/screen_table.h"

VT_ROUTE_KINDS({"pcGame", RouteKind::pcGame}, {"pcDownloads", RouteKind::pcDownloads})
// QML: Nav.route(RouteKind.pcGame, {store, id}); a game without both makes nothing.
VT_SCREEN_ROWS({RouteKind::pcGame, "features/pcgames/PcGameScreen.qml",
                [](const QVariantMap& f) -> AppRoute* {
                    const QString store = f.value("store").toString();
                    const QString id = f.value("id").toString();
                    if (store.isEmpty() || id.isEmpty()) return nullptr;
                    return new vt::pcgames::PcGameRoute(store, id);
                }},
               {RouteKind::pcDownloads, "features/pcgames/PcDownloadsScreen.qml",
                [](const QVariantMap&) -> AppRoute* { return new vt::pcgames::PcDownloadsRoute; }})
