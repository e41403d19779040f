#pragma once
// GamesRoute: one section of the Games tab on screen, the retro library ("retro") or the PC
// games ("windows"); its identity is "games " + the section, so choosing the section that is
// already on top pushes nothing.
//
// QML: Nav.route(RouteKind.games, {section: "retro"}); route.section.

#include "frame/app_route.h"

#include <QtQml/qqmlregistration.h>

namespace vt::games {

class GamesRoute : public AppRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made through Nav.route.")
    Q_PROPERTY(QString section READ section CONSTANT)
    VT_ROUTE_KIND(games, QStringLiteral("games ") + section_)

  public:
    // The two sections, in the tab's order.
    static bool isSection(const QString& name);
    explicit GamesRoute(QString section, QObject* parent = nullptr)
        : AppRoute(parent), section_(std::move(section)) {}
    QString section() const { return section_; }

  private:
    QString section_;
};

} // namespace vt::games
