#include "screens.h"

#include "screen_table.h"

// The shell's own rows; the features add theirs from their folders. The player's row is here
// until the player's folder registers it.
VT_SCREEN_ROWS({RouteKind::main, "shell/MainScreen.qml"},
               {RouteKind::player, "features/player/PlayerScreen.qml"})

QUrl Screens::url(RouteKind::Kind kind) {
    return vt::screens::url(kind);
}
