/*
 * Registers the collection route kind and the table row that pairs it with its QML screen and
 * builds the route from loosely typed fields.
 */
#include "features/collections/collection_route.h"

#include "frame/screen_table.h"

VT_ROUTE_KINDS({"collection", RouteKind::collection})
// QML: Nav.route(RouteKind.collection, {id, title}).
VT_SCREEN_ROWS({RouteKind::collection, "features/collections/CollectionScreen.qml",
                [](const QVariantMap& f) -> AppRoute* {
                    // A missing id or title becomes an empty string.
                    return new CollectionRoute(f.value("id").toString(),
                                               f.value("title").toString());
                }})
