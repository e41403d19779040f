#pragma once
// The shell's own route: the main screen's (the base, AppRoute, is frame/app_route.h). Every
// other route lives in its feature's folder with its screen-table row.

#include "frame/app_route.h"

#include <QObject>

class MainRoute : public AppRoute {
    Q_OBJECT
    VT_ROUTE_KIND(main, QStringLiteral("main"))
  public:
    explicit MainRoute(QObject* parent = nullptr) : AppRoute(parent) {}
};
