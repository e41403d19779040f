#pragma once
// The route kinds of a running game's menus and the retro settings, and their group.

#include "frame/route_kind.h"

namespace RouteKind {

inline constexpr Kind retroPause = of("retroPause");
inline constexpr Kind retroOptions = of("retroOptions");
inline constexpr Kind retroCheats = of("retroCheats");
inline constexpr Kind retroSettings = of("retroSettings");

// The pause menu and the retro settings: when a game that showed its menu ends, they close with
// whatever was opened over them (RetroPause::ended).
inline constexpr Group retroMenus = groupNamed("retroMenus");

} // namespace RouteKind
