#include "shell/screens.h"

#include "frame/screen_table.h"

// The shell's own row; the features add theirs from their folders.
VT_SCREEN_ROWS({RouteKind::main, "shell/MainScreen.qml"})

QUrl Screens::url(int kind) {
    return vt::screens::url(RouteKind::Kind(kind));
}
