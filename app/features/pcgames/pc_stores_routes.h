#pragma once
// The routes of the stores' sign-in screens: PcStoresRoute, the Stores page ("pc stores"), and
// PcLoginRoute, the web sign-in of one store ("pc login <store>").
//
// QML: Nav.route(RouteKind.pcStores, {}); Nav.route(RouteKind.pcLogin, {store}); route.store.

#include "frame/app_route.h"

#include <QtQml/qqmlregistration.h>

namespace RouteKind {
inline constexpr Kind pcStores = of("pcStores");
inline constexpr Kind pcLogin = of("pcLogin");
} // namespace RouteKind

namespace vt::pcgames {

class PcStoresRoute : public AppRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made through Nav.route.")
    VT_ROUTE_KIND(pcStores, QStringLiteral("pc stores"))

  public:
    explicit PcStoresRoute(QObject* parent = nullptr) : AppRoute(parent) {}
};

class PcLoginRoute : public AppRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made through Nav.route.")
    Q_PROPERTY(QString store READ store CONSTANT)
    VT_ROUTE_KIND(pcLogin, QStringLiteral("pc login ") + store_)

  public:
    explicit PcLoginRoute(QString store, QObject* parent = nullptr)
        : AppRoute(parent), store_(std::move(store)) {}
    QString store() const { return store_; }

  private:
    QString store_;
};

} // namespace vt::pcgames
