/*
 * Ties the names "downloads" and "cloud" to their route kinds, and each kind to its QML screen and
 * a factory that ignores its parameters.
 */
#include "features/downloads/downloads_routes.h"

#include "frame/screen_table.h"

VT_ROUTE_KINDS({"downloads", RouteKind::downloads}, {"cloud", RouteKind::cloud})
// QML: Nav.route(RouteKind.downloads), Nav.route(RouteKind.cloud).
VT_SCREEN_ROWS({RouteKind::downloads, "features/downloads/DownloadsScreen.qml",
                [](const QVariantMap&) -> AppRoute* { return new DownloadsRoute; }},
               {RouteKind::cloud, "features/downloads/CloudScreen.qml",
                [](const QVariantMap&) -> AppRoute* { return new CloudRoute; }})
