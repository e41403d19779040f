#include "features/games/games_route.h"

#include "frame/screen_table.h"

namespace vt::games {

bool GamesRoute::isSection(const QString& name) {
    return name == QLatin1String("retro") || name == QLatin1String("windows");
}

} // namespace vt::games

// QML: Nav.route(RouteKind.games, {section}); a section other than the two makes nothing.
VT_SCREEN_ROWS({RouteKind::games, "features/games/GamesScreen.qml",
                [](const QVariantMap& f) -> AppRoute* {
                    const QString section = f.value("section").toString();
                    if (!vt::games::GamesRoute::isSection(section)) return nullptr;
                    return new vt::games::GamesRoute(section);
                }})
