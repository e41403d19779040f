#pragma once
// The video player's route: the outside player's id (empty for the integrated player), where
// playback starts, the full-screen state to return to, the title, the video, the stream's
// address, title and headers, its binge group, whether the link is cached and the runtime in
// minutes. It lives with the stream list, below the player: the stream list and the title page
// open the player, and the player opens the stream list of the next episode, hence
// streams_route.h. The player's screen row is the player's own (players.cpp).

#include "features/streams/streams_route.h"
#include "frame/app_route.h"
#include "state/records/play_start.h"
#include "state/records/title.h"

#include <QObject>
#include <QVariantMap>

class QJsonObject;

namespace vt {
class FeatureHost; // frame/feature_env.h
}

class PlayerRoute : public AppRoute {
    Q_OBJECT
    Q_PROPERTY(QString external MEMBER external CONSTANT)
    Q_PROPERTY(QVariant startMs MEMBER startMs CONSTANT)
    Q_PROPERTY(QVariant restoreFullscreen MEMBER restoreFullscreen CONSTANT)
    Q_PROPERTY(MetaPreview meta MEMBER meta CONSTANT)
    Q_PROPERTY(QString videoId MEMBER videoId CONSTANT)
    Q_PROPERTY(QString episodeLabel MEMBER episodeLabel CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QVariantMap headers READ headersValue CONSTANT)
    Q_PROPERTY(QString bingeGroup MEMBER bingeGroup CONSTANT)
    Q_PROPERTY(bool cached MEMBER cached CONSTANT)
    Q_PROPERTY(QVariant runtimeMinutes MEMBER runtimeMinutes CONSTANT)
    VT_ROUTE_KIND(player, "player " + videoId + " " + url + " " + external)
  public:
    explicit PlayerRoute(QObject* parent = nullptr) : AppRoute(parent) {}
    // A route for a successful play start; external is the "externalPlayer" setting.
    static Read<PlayerRoute*> from(const PlayStart& start, const MetaPreview& meta,
                                   const QString& videoId, const QString& episodeLabel,
                                   const QVariant& runtimeMinutes, const QString& external,
                                   QObject* parent = nullptr);
    // The same video for another player (new sequence number, not cached).
    PlayerRoute* withPlayer(const QString& external, const QVariant& startMs,
                            QObject* parent = nullptr) const;

    QString external;
    QVariant startMs, restoreFullscreen;
    MetaPreview meta;
    QString videoId, episodeLabel, url, title;
    QMap<QString, QString> headers;
    QString bingeGroup;
    bool cached = false;
    QVariant runtimeMinutes;
    QVariantMap headersValue() const;
};

namespace vt::player {

// The route of a play start, for the player the user chose (the host's "externalPlayer"
// setting); null when the start has no address to play.
PlayerRoute* route(const FeatureHost& host, const QJsonObject& start, const QJsonObject& meta,
                   const QString& videoId, const QString& episodeLabel = {},
                   const QVariant& runtimeMinutes = {});

} // namespace vt::player
