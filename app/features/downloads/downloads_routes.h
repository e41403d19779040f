#pragma once
// The routes of the downloads page and the debrid cloud page.

#include "app_route.h"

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
