#pragma once
// RetroSettingsRoute: the retro settings screen, opened on a page (0 the Controls page, 1 a
// system's page, 2 the first Advanced page) and, for page 1, a system id. Its identity is
// "retro settings", so opening it again while it is on top pushes nothing.
//
// QML: Nav.route(RouteKind.retroSettings, {page, system}); route.page, route.system.

#include "features/games/retro_route_kinds.h"
#include "frame/app_route.h"

#include <QtQml/qqmlregistration.h>

namespace vt::games {

class RetroSettingsRoute : public AppRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made through Nav.route.")
    Q_PROPERTY(int page READ page CONSTANT)
    Q_PROPERTY(QString system READ system CONSTANT)
    VT_ROUTE_KIND(retroSettings, QStringLiteral("retro settings"))

  public:
    RetroSettingsRoute(int page, QString system, QObject* parent = nullptr)
        : AppRoute(parent), page_(page), system_(std::move(system)) {}
    int page() const { return page_; }
    QString system() const { return system_; }

  private:
    int page_;
    QString system_;
};

} // namespace vt::games
