/*
 * Builds and starts the playback session for a player route. open() joins the title screens'
 * environment, a best-stream starter and the mpv factory into a PlayerEnv, and the session calls
 * on these.
 */
#include "features/player/players.h"

#include "features/player/failed_player.h"
#include "features/player/mpv_player.h"
#include "features/player/playback_session.h"
#include "features/streams/play_starter.h"
#include "features/streams/player_route.h"
#include "features/streams/title_env.h"
#include "frame/feature_env.h"
#include "frame/screen_table.h"

#include <QQmlEngine>

namespace vt::player {
namespace {

std::unique_ptr<MediaPlayer> makeMpv() {
    auto made = MpvPlayer::create();
    if (made) return std::move(*made);
    // The failure is logged and wrapped in a FailedPlayer, so callers get a player object either
    // way.
    qWarning("player: %s", qPrintable(made.error()));
    return std::make_unique<FailedPlayer>(made.error());
}

} // namespace

PlaybackSession* Players::open(PlayerRoute* route, QObject* owner) {
    if (!route) return nullptr;
    streams::TitleEnv& titles = streams::titleEnv();
    PlayerEnv env{titles, bestStreamThrough(titles.starter), makeMpv, makeMpv};
    auto* session = new PlaybackSession(std::move(env), route, owner);
    // Keeps the QML engine from deleting the session it is handed; its lifetime stays with owner.
    QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
    session->start();
    return session;
}

} // namespace vt::player

// Features make player routes with player::route (features/streams/player_route.h) and QML with
// Nav.player, both with the "externalPlayer" setting.
VT_SCREEN_ROWS({RouteKind::player, "features/player/PlayerScreen.qml"})
