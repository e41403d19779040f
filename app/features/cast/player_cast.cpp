/*
 * Moves a playing session to a receiver in two steps: begin() turns down sources that can't be
 * cast and opens the picker; picked() closes it and, given a receiver, replaces the player's
 * route.
 */
#include "features/cast/player_cast.h"

#include "features/cast/cast_route.h"
#include "features/streams/player_route.h"

#include <QJsonObject>
#include <cmath>

namespace vt::cast {

void PlayerCast::setSession(PlaybackSession* session) {
    if (session_ == session) return;
    session_ = session;
    emit sessionChanged();
}

bool PlayerCast::begin() {
    PlaybackSession* s = session_;
    if (!s || !s->isOpen()) return false;
    // Asked before the URL test, so a torrent gets its own note whatever its URL.
    if (s->isTorrent()) {
        s->overlay().showNote(QString::fromUtf8(kTorrentCastNote));
        return false;
    }
    if (!s->url().startsWith(QLatin1String("http"))) {
        s->overlay().showNote(QString::fromUtf8(kLocalCastNote));
        return false;
    }
    s->openPicker();
    return true;
}

void PlayerCast::picked(const QVariant& device) {
    PlaybackSession* s = session_;
    if (!s || !s->isOpen()) return;
    // An answer that holds no map becomes an empty object, which counts as a cancel.
    const QJsonObject receiver = QJsonObject::fromVariantMap(device.toMap());
    s->pickerClosed(!receiver.isEmpty());
    if (receiver.isEmpty()) return;
    s->save();
    s->markHandedOff();
    const PlayerRoute& from = s->route();
    auto* player = new PlayerRoute;
    player->meta = from.meta;
    player->videoId = from.videoId;
    player->episodeLabel = from.episodeLabel;
    player->runtimeMinutes = from.runtimeMinutes;
    player->url = s->url();
    player->title = s->streamTitle();
    player->headers = s->headers();
    player->bingeGroup = s->bingeGroup();
    player->external = QString();
    player->cached = false;
    // Microseconds to whole milliseconds: 12,500,600 becomes 12,501.
    s->env().nav.replace(new CastRoute(player, receiver, std::llround(s->positionUs() / 1000.0)));
}

} // namespace vt::cast
