/*
 * Carries a folder's id and title to its screen as constant properties, so both have to be given
 * at construction.
 */
#pragma once
// The route of one collection folder's page.

#include "frame/app_route.h"

namespace RouteKind {
inline constexpr Kind collection = of("collection");
} // namespace RouteKind

// Only the id enters the route's text: folder f1 gives "collection f1", whatever its title.
class CollectionRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    VT_ROUTE_KIND(collection, "collection " + id)
  public:
    CollectionRoute(QString id, QString title, QObject* parent = nullptr)
        : AppRoute(parent), id(std::move(id)), title(std::move(title)) {}
    QString id, title;
};
