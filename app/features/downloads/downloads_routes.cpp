#include "downloads_routes.h"

#include "screen_table.h"

// QML: Nav.route(RouteKind.downloads), Nav.route(RouteKind.cloud).
VT_SCREEN_ROWS({RouteKind::downloads, "features/downloads/DownloadsScreen.qml",
                [](const QVariantMap&) -> AppRoute* { return new DownloadsRoute; }},
               {RouteKind::cloud, "features/downloads/CloudScreen.qml",
                [](const QVariantMap&) -> AppRoute* { return new CloudRoute; }})
