/*
 * Registers the retro settings route kind with its screen and builds the route from the QML map,
 * where a missing page becomes 0.
 */
#include "features/games/retro_settings_route.h"

#include "frame/screen_table.h"

VT_ROUTE_KINDS({"retroSettings", RouteKind::retroSettings, RouteKind::retroMenus})
// QML: Nav.route(RouteKind.retroSettings, {page, system}).
VT_SCREEN_ROWS({RouteKind::retroSettings, "features/games/RetroSettingsScreen.qml",
                [](const QVariantMap& f) -> AppRoute* {
                    return new vt::games::RetroSettingsRoute(f.value("page").toInt(),
                                                             f.value("system").toString());
                }})
