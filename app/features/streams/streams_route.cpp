/*
 * Builds the stream list's route, from C++ through route() and from QML through the screen table,
 * which also names the page to load.
 */
#include "features/streams/streams_route.h"

#include "frame/screen_table.h"

#include <QJsonObject>

namespace vt::streams {

StreamsRoute* route(const QJsonObject& meta, const QString& videoId, const QString& episodeLabel,
                    const QString& note, const QVariant& runtime) {
    // The route gets no parent here.
    return new StreamsRoute(MetaPreview(meta), videoId, episodeLabel, note, runtime);
}

} // namespace vt::streams

VT_ROUTE_KINDS({"streams", RouteKind::streams})
// QML: Nav.route(RouteKind.streams, {meta, videoId, episodeLabel, note, runtime}).
VT_SCREEN_ROWS({RouteKind::streams, "features/streams/StreamsScreen.qml",
                [](const QVariantMap& f) -> AppRoute* {
                    // A key missing from the map gives an empty title, an empty text or an unset
                    // runtime, not an error.
                    return new StreamsRoute(
                        MetaPreview(QJsonObject::fromVariantMap(f.value("meta").toMap())),
                        f.value("videoId").toString(), f.value("episodeLabel").toString(),
                        f.value("note").toString(), f.value("runtime"));
                }})
