/*
 * Builds live sessions on demand and ends them. session() looks the route's key up in sessions_
 * and, on a miss, makes a session with the two player factories below, stores it and starts it.
 * The session then lives until LiveKeys reports its key dropped, which closes and deletes it;
 * quitting the app only closes those left.
 */
#include "features/livetv/player/live_players.h"

#include "features/livetv/live_keys.h"
#include "features/livetv/live_route.h"
#include "features/livetv/player/live_session.h"
#include "features/player/failed_player.h"
#include "features/player/mpv_player.h"
#include "frame/screen_table.h"

#include <QCoreApplication>
#include <QJSEngine>

VT_SCREEN_ROWS({RouteKind::live, "features/livetv/player/LivePlayerScreen.qml"})

namespace vt::livetv {
namespace {

std::unique_ptr<player::MediaPlayer> makeLivePlayer() {
    // A live cache only holds the read-ahead: half the films' buffer.
    auto made = player::MpvPlayer::create(player::MpvOptions{32 * 1024 * 1024});
    if (made) return std::move(*made);
    qWarning("live: %s", qPrintable(made.error()));
    // The session uses its player without a null check, so a failed creation still has to yield an
    // object, one that carries the error.
    return std::make_unique<player::FailedPlayer>(made.error());
}

std::unique_ptr<player::MediaPlayer> makeDecoder() {
    auto made = player::MpvPlayer::create();
    if (made) return std::move(*made);
    // Unlike makeLivePlayer, a failure here gives null, so the caller has to check.
    return nullptr;
}

} // namespace

LivePlayers::LivePlayers(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {
    // Sessions let go of remote input and the window while both still exist.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            for (const QPointer<LiveSession>& s : std::as_const(sessions_))
                if (s) s->close();
        });
    connect(&LiveKeys::of(env_), &LiveKeys::dropped, this, [this](qint64, const QString& key) {
        // take() empties the slot before the close, so a later session() for this key makes a new
        // one.
        if (QPointer<LiveSession> gone = sessions_.take(key)) {
            gone->close();
            gone->deleteLater();
        }
    });
}

LivePlayers& LivePlayers::of(FeatureEnv& env) {
    return env.shared.get<LivePlayers>([&env] { return std::make_unique<LivePlayers>(env); });
}

LivePlayers* LivePlayers::create(QQmlEngine*, QJSEngine*) {
    LivePlayers* players = &of(programEnv());
    // The object belongs to env.shared; without this the QML engine could delete it.
    QJSEngine::setObjectOwnership(players, QJSEngine::CppOwnership);
    return players;
}

LiveSession* LivePlayers::session(AppRoute* route) {
    auto* live = qobject_cast<LiveRoute*>(route);
    if (!live || !env_.nav.holdsRoute(live->seq())) return nullptr;
    const QString key = LiveKeys::of(env_).key(live->seq());
    if (QPointer<LiveSession> kept = sessions_.value(key)) return kept;
    LivePlayerEnv env{env_, makeLivePlayer, makeDecoder};
    auto* session = new LiveSession(std::move(env), live, this);
    QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
    // Stored before start(), so a call for the same key made during the start finds this session.
    sessions_.insert(key, session);
    session->start();
    return session;
}

} // namespace vt::livetv
