/*
 * Ties each of the two route kinds to its name, its QML screen and the function that builds its
 * route object from the fields QML passes.
 */
#include "features/pcgames/pc_stores_routes.h"

#include "frame/screen_table.h"

VT_ROUTE_KINDS({"pcStores", RouteKind::pcStores}, {"pcLogin", RouteKind::pcLogin})
// QML: Nav.route(RouteKind.pcStores, {}); Nav.route(RouteKind.pcLogin, {store}), a blank store
// making nothing.
VT_SCREEN_ROWS({RouteKind::pcStores, "features/pcgames/PcStoresScreen.qml",
                [](const QVariantMap&) -> AppRoute* { return new vt::pcgames::PcStoresRoute(); }},
               {RouteKind::pcLogin, "features/pcgames/PcLoginScreen.qml",
                [](const QVariantMap& f) -> AppRoute* {
                    const QString store = f.value("store").toString().trimmed();
                    // A missing store reads as an empty text and one of only spaces is trimmed to
                    // it, so both end here.
                    if (store.isEmpty()) return nullptr;
                    return new vt::pcgames::PcLoginRoute(store);
                }})
