#include "players.h"

#include "appstate.h"
#include "input_adapters.h"
#include "input_wiring.h"
#include "mpv_player.h"
#include "nav.h"
#include "play_starter.h"
#include "playback_session.h"
#include "startup.h"

#include <QQmlEngine>

namespace vt::player {
namespace {

class InterfaceHost final : public PlayerHost {
  public:
    QJsonValue setting(const QString& key) const override {
        return AppState::instance()->settingAny(key, QJsonValue(QJsonValue::Undefined));
    }
    void setSetting(const QString& key, const QJsonValue& value) override {
        AppState::instance()->setSetting(key, value);
    }
    std::optional<qint64> resumeMs(const QString& videoId) const override {
        auto progress = AppState::instance()->progress().forVideo(videoId);
        if (progress && progress->resumable()) return progress->positionMs();
        return std::nullopt;
    }
    bool fullscreen() const override { return Startup::instance()->fullscreen(); }
    void setFullscreen(bool on) override { Startup::instance()->setFullscreen(on); }
    bool inPip(const PlayerRoute* route) const override { return Nav::instance()->pip() == route; }
    bool onTop(const PlayerRoute* route) const override { return Nav::instance()->top() == route; }
    void closePip() override { Nav::instance()->closePip(); }
    void pop() override { Nav::instance()->pop(); }
    void replaceTop(AppRoute* route) override { Nav::instance()->replace(route); }
    int addRemoteHandler(std::function<bool(vt::input::RemoteCommand)> handler) override {
        return vt::input::InputWiring::instance()->input().addHandler(std::move(handler));
    }
    void removeRemoteHandler(int id) override {
        vt::input::InputWiring::instance()->input().removeHandler(id);
    }
    void runRemote(vt::input::RemoteCommand command, const QString& source) override {
        vt::input::InputWiring::instance()->input().run(command, source);
    }
};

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

struct Players::Parts {
    std::unique_ptr<vt::input::CoreLink> core = vt::input::coreAdapter();
    vt::input::QtClock clock{[] { return static_cast<QQuickWindow*>(nullptr); }};
    InterfaceHost host;
};

Players::Players() : parts_(std::make_unique<Parts>()) {}
Players::~Players() = default;

Players* Players::instance() {
    static Players* players = new Players;
    return players;
}

Players* Players::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

PlaybackSession* Players::open(PlayerRoute* route, QObject* owner) {
    if (!route) return nullptr;
    PlayerEnv env{*parts_->core, parts_->clock,
                  parts_->host,  bestStreamThrough(titles::TitleEnv::instance().starter),
                  makeMpv,       makeMpv};
    auto* session = new PlaybackSession(std::move(env), route, owner);
    QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
    connect(AppState::instance(), &AppState::playerSettingsChanged, session,
            &PlaybackSession::settingsChanged);
    connect(Startup::instance(), &Startup::fullscreenChanged, session,
            &PlaybackSession::fullscreenChanged);
    connect(Nav::instance(), &Nav::pipChanged, session, &PlaybackSession::pipChanged);
    session->start();
    return session;
}

} // namespace vt::player
