#include "players.h"

#include "feature_env.h"
#include "mpv_player.h"
#include "play_starter.h"
#include "playback_session.h"
#include "player_route.h"
#include "title_env.h"

#include <QQmlEngine>

namespace vt::player {
namespace {

// Stands in when libmpv can't start: every open fails with the reason, shown as an error.
class FailedPlayer final : public MediaPlayer {
  public:
    explicit FailedPlayer(QString why) : why_(std::move(why)) {}
    void setListener(Listener* listener) override { listener_ = listener; }
    void setProperty(const QString&, const QString&, Done done) override {
        if (done) done(tl::unexpected(why_));
    }
    void property(const QString&, Got done) override { done(tl::unexpected(why_)); }
    void open(const QString&, const QMap<QString, QString>&, std::optional<qint64>,
              Done done) override {
        done(tl::unexpected(why_));
        if (listener_) listener_->failed(why_);
    }
    void play() override {}
    void pause() override {}
    void toggle() override {}
    void seek(qint64) override {}
    void setVolume(double) override {}
    void selectSubtitle(const SubtitleChoice&) override {}
    QList<Track> tracks() const override { return {}; }
    QObject* surfaceSource() override { return nullptr; }

  private:
    QString why_;
    Listener* listener_ = nullptr;
};

std::unique_ptr<MediaPlayer> makeMpv() {
    auto made = MpvPlayer::create();
    if (made) return std::move(*made);
    qWarning("player: %s", qPrintable(made.error()));
    return std::make_unique<FailedPlayer>(made.error());
}

} // namespace

PlaybackSession* Players::open(PlayerRoute* route, QObject* owner) {
    if (!route) return nullptr;
    titles::TitleEnv& titles = titles::titleEnv();
    PlayerEnv env{titles, bestStreamThrough(titles.starter), makeMpv, makeMpv};
    auto* session = new PlaybackSession(std::move(env), route, owner);
    QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
    session->start();
    return session;
}

} // namespace vt::player
