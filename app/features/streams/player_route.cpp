/*
 * Builds the route that opens the video player, from a fresh play start or from an existing route
 * when the player changes. route() adds the user's choice of player and wraps the JSON for from(),
 * which refuses a start without an address; route() turns that refusal into null and drops its
 * text.
 */
#include "features/streams/player_route.h"

#include "frame/feature_env.h"

Read<PlayerRoute*> PlayerRoute::from(const PlayStart& start, const MetaPreview& meta,
                                     const QString& videoId, const QString& episodeLabel,
                                     const QVariant& runtimeMinutes, const QString& external,
                                     QObject* parent) {
    // Checked before the allocation, so a refused start leaves no object behind.
    if (start.url().isNull())
        return tl::unexpected(QStringLiteral("The stream has no address to play."));
    // startMs and restoreFullscreen are not set here and stay invalid variants.
    auto* r = new PlayerRoute(parent);
    r->external = external;
    r->meta = meta;
    r->videoId = videoId;
    r->episodeLabel = episodeLabel;
    r->url = start.url();
    r->title = start.title().isNull() ? QString("") : start.title();
    r->headers = start.headers();
    r->bingeGroup = start.bingeGroup();
    r->cached = start.cached();
    r->runtimeMinutes = runtimeMinutes;
    return r;
}

// The fields are copied one by one, so a new field of the route has to be added here as well. The
// start position comes from the caller, while restoreFullscreen is carried over.
PlayerRoute* PlayerRoute::withPlayer(const QString& newExternal, const QVariant& newStartMs,
                                     QObject* parent) const {
    auto* r = new PlayerRoute(parent);
    r->external = newExternal;
    r->startMs = newStartMs;
    r->restoreFullscreen = restoreFullscreen;
    r->meta = meta;
    r->videoId = videoId;
    r->episodeLabel = episodeLabel;
    r->url = url;
    r->title = title;
    r->headers = headers;
    r->bingeGroup = bingeGroup;
    r->cached = false;
    r->runtimeMinutes = runtimeMinutes;
    return r;
}

// QML reads a QVariantMap as an object, so the string map is converted for the property.
QVariantMap PlayerRoute::headersValue() const {
    QVariantMap out;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

namespace vt::player {

// The route is made without a parent, so the caller has to see to its ownership.
PlayerRoute* route(const FeatureHost& host, const QJsonObject& start, const QJsonObject& meta,
                   const QString& videoId, const QString& episodeLabel,
                   const QVariant& runtimeMinutes) {
    const QJsonValue external = host.setting(QStringLiteral("externalPlayer"));
    auto made = PlayerRoute::from(PlayStart(start), MetaPreview(meta), videoId, episodeLabel,
                                  runtimeMinutes,
                                  external.isString() ? external.toString() : QStringLiteral(""));
    return made ? *made : nullptr;
}

} // namespace vt::player
