#include "live_session.h"

#include "live_bar.h"
#include "live_overlay.h"
#include "live_route.h"
#include "live_subtitles.h"
#include "movable_picture.h"
#include "redact.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vt::livetv {

using player::MediaPlayer;

namespace {

constexpr int kDigitMs = 1400;

// Header values of either reply, every key and value as text.
QMap<QString, QString> headersOf(const QJsonValue& value) {
    QMap<QString, QString> out;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonValue v = it.value();
        out.insert(it.key(), v.isString() ? v.toString() : v.toVariant().toString());
    }
    return out;
}

} // namespace

LiveSession::LiveSession(LivePlayerEnv env, LiveRoute* route, QObject* parent)
    : QObject(parent), env_(std::move(env)), tv_(LiveTv::of(env_)), route_(route),
      seq_(route ? route->seq() : 0), zapList_(route ? route->channels() : QStringList()),
      overlay_(new LiveOverlay(*this)), subtitles_(new LiveSubtitles(*this)),
      bar_(new LiveBar(*this)),
      picture_(new player::MovablePicture(QStringLiteral("livePicture"), this)),
      channelId_(route ? route->id() : QString()) {
    if (route) {
        programStart_ = route->start();
        programEnd_ = route->end();
        programTitle_ = route->title();
    }
}

LiveSession::~LiveSession() {
    close();
}

void LiveSession::start() {
    if (started_) return;
    started_ = open_ = true;
    player_ = env_.makePlayer();
    player_->setListener(this);
    env_.nav.followLivePip(this, [this] { livePipChanged(); });
    connect(&tv_, &LiveTv::channelsChanged, this, &LiveSession::channelChanged);
    connect(&tv_, &LiveTv::favoritesChanged, this, &LiveSession::channelChanged);
    tune();
    overlay_->started();
}

void LiveSession::close() {
    if (!open_) return;
    open_ = false;
    overlay_->closed();
    subtitles_->closed();
    cancelTimer(digitTimer_);
    disconnect(&tv_, nullptr, this, nullptr);
    if (player_) player_->setListener(nullptr);
    picture_->release();
    player_.reset();
    if (fullscreenChanged()) env_.host.setFullscreen(*startedFullscreen_);
}

// --- tuning ---------------------------------------------------------------------------------

void LiveSession::tune() {
    if (!alive()) return;
    const int seq = ++tune_.seq;
    error_.clear();
    buffering_ = true;
    positionUs_ = durationUs_ = 0;
    emit stateChanged();
    emit positionChanged();
    QPointer<LiveSession> self(this);
    auto answered = [self, seq](tl::expected<QJsonValue, QString> reply, bool live) {
        if (!self || !self->alive() || self->tune_.seq != seq) return;
        if (!reply) {
            self->setError(reply.error());
            self->completeTune(seq);
            return;
        }
        const QJsonObject o = reply->toObject();
        QStringList urls;
        if (live) {
            const QString url = o.value("url").toVariant().toString().trimmed();
            if (!url.isEmpty()) urls << url;
        } else {
            for (const QJsonValue& u : o.value("urls").toArray()) {
                const QString url = u.toVariant().toString().trimmed();
                if (!url.isEmpty()) urls << url;
            }
        }
        self->urls_ = urls;
        self->urlIndex_ = 0;
        self->headers_ = headersOf(o.value("headers"));
        self->open();
    };
    if (route_) route_->setShown(channelId_);
    if (!catchup()) {
        // The core counts the channel as watched when it answers the play.
        env_.core.call(names::cmd::livetv_play, {{"id", channelId_}},
                       [answered, self, id = channelId_](auto reply) {
                           if (self && reply) self->tv_.noteWatched(id);
                           answered(std::move(reply), true);
                       });
    } else {
        env_.core.call(names::cmd::livetv_catchup,
                       {{"id", channelId_},
                        {"start", programStart_.toMSecsSinceEpoch()},
                        {"end", programEnd_.toMSecsSinceEpoch()}},
                       [answered](auto reply) { answered(std::move(reply), false); });
    }
}

void LiveSession::open() {
    if (!alive()) return;
    if (urlIndex_ >= urls_.size()) {
        // No address at all, or none left: the tune ends with its error at once.
        setError(catchup() ? kProgrammeNotPlaying : kChannelNotPlaying);
        completeTune(tune_.seq);
        return;
    }
    const QString url = urls_[urlIndex_];
    if (!playableAddress(url)) {
        addressFailed(QStringLiteral("not a stream address"));
        return;
    }
    configure(tune_.seq, urlIndex_);
}

void LiveSession::configure(int seq, int index) {
    if (!alive() || tune_.seq != seq || urlIndex_ != index) return;
    // Set again before every address. mpv runs one client's requests in the order they came,
    // so each property holds before the next and before the open without a round trip each
    // through the interface's event loop (a zap would wait for three drawn frames).
    static const std::pair<const char*, const char*> kEveryAddress[] = {
        {"cache", "yes"}, {"demuxer-readahead-secs", "30"}, {"sub-create-cc-track", "yes"}};
    for (const auto& [name, value] : kEveryAddress)
        player_->setProperty(name, value, nullptr);
    QPointer<LiveSession> self(this);
    player_->open(urls_[index], headers_, std::nullopt, [self, seq](tl::expected<void, QString>) {
        if (self && self->alive()) self->completeTune(seq);
    });
}

void LiveSession::failed(const QString& why) {
    // Once the stream showed a position, later errors are the player's own business.
    if (!alive() || positionUs_ >= 1) return;
    addressFailed(why);
}

void LiveSession::addressFailed(const QString& why) {
    if (urlIndex_ < urls_.size())
        qWarning("live: %s didn't start: %s", qPrintable(player::redactSecrets(urls_[urlIndex_])),
                 qPrintable(player::redactSecrets(why)));
    ++urlIndex_;
    open();
}

void LiveSession::completeTune(int seq) {
    if (seq != tune_.seq) return;
    auto completed = std::exchange(tune_.completed, nullptr);
    // The guide once per tune, whatever its end.
    loadGuide();
    if (completed) completed();
}

void LiveSession::setError(const QString& text) {
    error_ = text;
    emit stateChanged();
}

void LiveSession::loadGuide() {
    if (!alive()) return;
    const QDateTime at = now();
    QPointer<LiveSession> self(this);
    tv_.guide({channelId_}, at.addSecs(-10800), at.addSecs(21600), [self](const GuideMap& guide) {
        if (!self || !self->alive()) return;
        // For the channel current now: an answer for a channel left meanwhile empties it.
        self->programs_ = guide.value(self->channelId_);
        emit self->guideChanged();
    });
}

void LiveSession::retune() {
    if (!alive()) return;
    auto resume = subtitles_->pauseForTune();
    tune();
    tune_.completed = std::move(resume);
    overlay_->poke();
}

void LiveSession::clearProgramme() {
    programStart_ = programEnd_ = QDateTime();
    programTitle_ = QVariant();
}

void LiveSession::moved() {
    emit channelChanged();
    emit guideChanged();
}

void LiveSession::zap(int step) {
    const auto target = zapTarget(zapList_, channelId_, step);
    if (!target) return;
    channelId_ = *target;
    clearProgramme();
    moved();
    retune();
}

void LiveSession::goTo(const QString& channelId) {
    if (!alive()) return;
    channelId_ = channelId;
    clearProgramme();
    overlay_->hideList();
    moved();
    retune();
    emit focusRequested();
}

void LiveSession::digit(QChar d) {
    digits_ = withDigit(digits_, d);
    emit digitsChanged();
    QPointer<LiveSession> self(this);
    restartTimer(digitTimer_, kDigitMs, [self] {
        if (!self || !self->alive()) return;
        const QString typed = std::exchange(self->digits_, QString());
        std::optional<QString> found;
        for (const LiveChannel& c : *self->tv_.channels()) {
            if (c.number().toString() == typed) {
                found = c.id();
                break;
            }
        }
        emit self->digitsChanged();
        if (found) self->goTo(*found);
    });
}

void LiveSession::toggleFavorite() {
    QPointer<LiveSession> self(this);
    tv_.toggleFavorite(channelId_, [self] {
        if (self) emit self->channelChanged();
    });
}

// --- the route, the window and the mini player ----------------------------------------------

bool LiveSession::atTop() const {
    return alive() && env_.nav.isTop(seq_);
}

bool LiveSession::onTop() const {
    return atTop() && !mini();
}

bool LiveSession::startedFullscreen() {
    // Taken at its first use, so that first use never changes the window.
    if (!startedFullscreen_) startedFullscreen_ = env_.host.fullscreen();
    return *startedFullscreen_;
}

bool LiveSession::fullscreenChanged() {
    const bool started = startedFullscreen();
    return env_.host.fullscreen() != started;
}

void LiveSession::toMini() {
    overlay_->leaveForMini();
    if (fullscreenChanged()) env_.host.setFullscreen(*startedFullscreen_);
    env_.nav.showTab(AppTab::live);
    parkSurface();
    env_.nav.enterLivePip(seq_);
}

void LiveSession::livePipChanged() {
    if (!alive()) return;
    emit miniChanged();
    if (!mini() && env_.nav.isTop(seq_)) {
        overlay_->poke();
        QPointer<LiveSession> self(this);
        env_.clock.afterFrame([self] {
            if (self && self->alive()) emit self->focusRequested();
        });
    }
}

void LiveSession::leave() {
    if (alive() && env_.nav.isTop(seq_)) env_.nav.pop();
}
void LiveSession::exitMini() {
    if (!alive() || !mini()) return;
    parkSurface();
    env_.nav.exitLivePip();
}
void LiveSession::closeMini() {
    if (alive() && mini()) env_.nav.closeLivePip();
}
void LiveSession::restartTimer(int& id, int ms, std::function<void()> tick) {
    cancelTimer(id);
    int* slot = &id;
    QPointer<LiveSession> self(this);
    id = env_.clock.startTimer(ms, false, [self, slot, tick = std::move(tick)] {
        if (self) *slot = 0;
        tick();
    });
}

void LiveSession::cancelTimer(int& id) {
    if (id) env_.clock.cancelTimer(id);
    id = 0;
}

void LiveSession::setMiniActive(bool active) {
    if (miniActive_ == active) return;
    miniActive_ = active;
    emit miniChanged();
}

void LiveSession::attachSurface(QQuickItem* container) {
    if (alive()) picture_->attach(container, player_->surfaceSource());
}

void LiveSession::parkSurface() {
    picture_->park();
}

// --- state for the views --------------------------------------------------------------------

QObject* LiveSession::playerObject() const {
    return player_ ? player_->surfaceSource() : nullptr;
}

const LiveChannel* LiveSession::channel() const {
    return tv_.byId(channelId_);
}

bool LiveSession::mini() const {
    const AppRoute* slot = env_.nav.livePip();
    return slot && slot->seq() == seq_;
}

// --- the player's reports --------------------------------------------------------------------

void LiveSession::positionChanged(qint64 us) {
    positionUs_ = us;
    emit positionChanged();
}
void LiveSession::durationChanged(qint64 us) {
    durationUs_ = us;
    emit positionChanged();
}
void LiveSession::bufferingChanged(bool buffering) {
    if (buffering_ == buffering) return;
    buffering_ = buffering;
    emit stateChanged();
}

} // namespace vt::livetv
