#include "screens.h"

#include <QString>
#include <array>

namespace {

struct Row {
    RouteKind::Kind kind;
    const char* file; // relative to app/, which is where the module keeps it in its resources
};

// One row a screen.
constexpr std::array rows{
    Row{RouteKind::main, "shell/MainScreen.qml"},
    Row{RouteKind::details, "features/details/DetailsScreen.qml"},
    Row{RouteKind::streams, "features/streams/StreamsScreen.qml"},
    Row{RouteKind::collection, "features/collections/CollectionScreen.qml"},
    Row{RouteKind::player, "features/player/PlayerScreen.qml"},
    Row{RouteKind::downloads, "features/downloads/DownloadsScreen.qml"},
    Row{RouteKind::cloud, "features/downloads/CloudScreen.qml"},
};

} // namespace

QUrl Screens::url(RouteKind::Kind kind) {
    for (const Row& row : rows) {
        if (row.kind == kind)
            return QUrl(QStringLiteral("qrc:/Vantrel/") + QString::fromLatin1(row.file));
    }
    return {};
}
