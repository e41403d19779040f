/*
 * Hands the video of an open playback session to an outside program, or queues its stream for
 * download. Each step checks again that the session exists and is open, because the list of
 * players and the download's answer arrive in callbacks, by which time the session may have
 * closed. Those callbacks hold a QPointer, so an object destroyed meanwhile reads as null.
 */
#include "features/external/player_external.h"

#include "features/external/external_players.h"

#include "features/player/player_rules.h"
#include "features/streams/player_route.h"
#include "features/streams/start_download.h"
#include "vantrel_names.h"

#include <cmath>

namespace vt::external {

using vt::player::PlaybackSession;

void PlayerExternal::setSession(PlaybackSession* session) {
    if (session_ == session) return;
    session_ = session;
    emit sessionChanged();
}

void PlayerExternal::begin() {
    PlaybackSession* s = session_;
    if (!s || !s->isOpen()) return;
    s->openPicker();
    QPointer<PlayerExternal> self = this;
    s->env().core.call(
        names::cmd::external_players, {}, [self](tl::expected<QJsonValue, QString> reply) {
            if (!self || !self->session_ || !self->session_->isOpen()) return;
            emit self->pick(playerList(reply, customPath(self->session_->env().host)));
        });
}

void PlayerExternal::picked(const QVariant& player) {
    PlaybackSession* s = session_;
    if (!s || !s->isOpen()) return;
    const QString id = player.isValid() && !player.isNull() ? player.toString() : QString();
    // The session hears the answer before the early return, so a cancelled picker is closed as
    // well.
    s->pickerClosed(!id.isEmpty());
    if (id.isEmpty()) return;
    s->save();
    s->markHandedOff();
    // Microseconds become rounded milliseconds: 1,499,600 gives 1500. Below 1 ms an invalid
    // QVariant is passed on, not 0.
    const qint64 ms = std::llround(s->positionUs() / 1000.0);
    s->env().nav.replace(s->route().withPlayer(id, ms >= 1 ? QVariant(ms) : QVariant()));
}

void PlayerExternal::download() {
    PlaybackSession* s = session_;
    if (!s || !s->isOpen() || !vt::player::canDownload(s->url(), s->route().videoId)) return;
    vt::streams::DownloadRequest request;
    request.episodeLabel = s->route().episodeLabel;
    request.headers = s->headers();
    request.meta = s->route().meta.json();
    // Only the title's first line names the download: "A\nB" gives "A".
    request.source = s->streamTitle().section('\n', 0, 0);
    request.url = s->url();
    request.videoId = s->route().videoId;
    QPointer<PlaybackSession> alive = s;
    vt::streams::startDownload(s->env().core, request, [alive](const QString& text) {
        if (!alive || !alive->isOpen()) return;
        alive->overlay().showNote(text);
        alive->overlay().poke();
    });
}

} // namespace vt::external
