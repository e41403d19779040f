#include "live_players.h"

#include "live_keys.h"
#include "live_player_session.h"
#include "live_route.h"
#include "mpv_player.h"
#include "screen_table.h"

#include <QCoreApplication>
#include <QJSEngine>

VT_SCREEN_ROWS({RouteKind::live, "features/livetv/player/LivePlayerScreen.qml"})

namespace vt::livetv {
namespace {

// Stands in when libmpv can't start: every open fails, and the channel says it isn't playing.
class NoPlayer final : public player::MediaPlayer {
  public:
    void setListener(Listener* listener) override { listener_ = listener; }
    void setProperty(const QString&, const QString&, Done done) override {
        if (done) done({});
    }
    void property(const QString&, Got done) override {
        done(tl::unexpected(QStringLiteral("The video player couldn't start.")));
    }
    void open(const QString&, const QMap<QString, QString>&, std::optional<qint64>,
              Done done) override {
        done(tl::unexpected(QStringLiteral("The video player couldn't start.")));
        if (listener_) listener_->failed(QStringLiteral("The video player couldn't start."));
    }
    void play() override {}
    void pause() override {}
    void toggle() override {}
    void seek(qint64) override {}
    void setVolume(double) override {}
    void selectSubtitle(const player::SubtitleChoice&) override {}
    QList<player::Track> tracks() const override { return {}; }
    QObject* surfaceSource() override { return nullptr; }

  private:
    Listener* listener_ = nullptr;
};

std::unique_ptr<player::MediaPlayer> makeLivePlayer() {
    // A live cache only holds the read-ahead: half the films' buffer.
    auto made = player::MpvPlayer::create(player::MpvOptions{32 * 1024 * 1024});
    if (made) return std::move(*made);
    qWarning("live: %s", qPrintable(made.error()));
    return std::make_unique<NoPlayer>();
}

std::unique_ptr<player::MediaPlayer> makeDecoder() {
    auto made = player::MpvPlayer::create();
    if (made) return std::move(*made);
    return nullptr;
}

} // namespace

LivePlayers::LivePlayers(FeatureEnv& env, QObject* parent) : QObject(parent), env_(env) {
    // Sessions let go of remote input and the window while both still exist.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            for (const QPointer<LivePlayerSession>& s : std::as_const(sessions_))
                if (s) s->close();
        });
    connect(&LiveKeys::of(env_), &LiveKeys::dropped, this, [this](qint64, const QString& key) {
        if (QPointer<LivePlayerSession> gone = sessions_.take(key)) {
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
    QJSEngine::setObjectOwnership(players, QJSEngine::CppOwnership);
    return players;
}

LivePlayerSession* LivePlayers::session(AppRoute* route) {
    auto* live = qobject_cast<LiveRoute*>(route);
    if (!live || !env_.nav.holdsRoute(live->seq())) return nullptr;
    const QString key = LiveKeys::of(env_).key(live->seq());
    if (QPointer<LivePlayerSession> kept = sessions_.value(key)) return kept;
    LivePlayerEnv env{env_, makeLivePlayer, makeDecoder};
    auto* session = new LivePlayerSession(std::move(env), live, this);
    QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
    sessions_.insert(key, session);
    session->start();
    return session;
}

} // namespace vt::livetv
