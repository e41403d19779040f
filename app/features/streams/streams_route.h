#pragma once
// The stream list's route: the title, the video whose streams are listed, the episode's label,
// the note of a failed automatic play shown above the list, and the runtime in minutes.

#include "frame/app_route.h"
#include "state/records/title.h"

#include <QVariant>

namespace RouteKind {
inline constexpr Kind streams = of("streams");
} // namespace RouteKind

class QJsonObject;

class StreamsRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(MetaPreview meta MEMBER meta CONSTANT)
    Q_PROPERTY(QString videoId MEMBER videoId CONSTANT)
    Q_PROPERTY(QString episodeLabel MEMBER episodeLabel CONSTANT)
    Q_PROPERTY(QString note MEMBER note CONSTANT)
    Q_PROPERTY(QVariant runtime MEMBER runtime CONSTANT)
    VT_ROUTE_KIND(streams, "streams " + meta.id() + " " + videoId)
  public:
    StreamsRoute(MetaPreview meta, QString videoId, QString episodeLabel = {}, QString note = {},
                 QVariant runtime = {}, QObject* parent = nullptr)
        : AppRoute(parent), meta(std::move(meta)), videoId(std::move(videoId)),
          episodeLabel(std::move(episodeLabel)), note(std::move(note)),
          runtime(std::move(runtime)) {}
    MetaPreview meta;
    QString videoId, episodeLabel, note;
    QVariant runtime;
};

namespace vt::streams {

// The stream list of a title's video; note is what a failed automatic play left to say.
StreamsRoute* route(const QJsonObject& meta, const QString& videoId,
                    const QString& episodeLabel = {}, const QString& note = {},
                    const QVariant& runtime = {});

} // namespace vt::streams
