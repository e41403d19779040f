#pragma once
// The routes of the downloads page and the debrid cloud page.

#include "frame/app_route.h"

namespace RouteKind {
inline constexpr Kind downloads = of("downloads");
inline constexpr Kind cloud = of("cloud");
} // namespace RouteKind

class DownloadsRoute : public AppRoute {
    Q_OBJECT
    VT_ROUTE_KIND(downloads, QStringLiteral("downloads"))
  public:
    explicit DownloadsRoute(QObject* parent = nullptr) : AppRoute(parent) {}
};

class CloudRoute : public AppRoute {
    Q_OBJECT
    VT_ROUTE_KIND(cloud, QStringLiteral("cloud"))
  public:
    explicit CloudRoute(QObject* parent = nullptr) : AppRoute(parent) {}
};
