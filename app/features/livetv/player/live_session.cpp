/*
 * Runs a live route's tune from request to picture. tune() takes a new number, resets the playback
 * state and asks the core for addresses; the reply goes to addresses_, or to endTune() when it is
 * an error. The end of the newest tune loads the guide and runs the callback left by retune().
 * zap(), goTo() and typed digits change the channel first and then retune. The player reports back
 * through the Listener methods, which update the state the views read.
 */
#include "features/livetv/player/live_session.h"

#include "features/livetv/live_route.h"
#include "features/livetv/player/live_bar.h"
#include "features/livetv/player/live_overlay.h"
#include "features/livetv/player/live_subtitle_modes.h"
#include "features/livetv/player/live_views.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vt::livetv {

using player::MediaPlayer;

namespace {

// How long after the last digit the typed number is looked up; each digit starts the wait again.
constexpr int kDigitMs = 1400;

} // namespace

// Members are built in the order the header declares them, so the four parts receive a session
// whose timers_, channelId_ and programme aren't set up yet. Their constructors may keep the
// reference but not read those. A null route leaves the channel, list and programme empty.
LiveSession::LiveSession(LivePlayerEnv env, LiveRoute* route, QObject* parent)
    : QObject(parent), env_(std::move(env)), tv_(LiveTv::of(env_)), route_(route),
      seq_(route ? route->seq() : 0), zapList_(route ? route->channels() : QStringList()),
      overlay_(new LiveOverlay(*this)), subtitles_(new LiveSubtitleModes(*this)),
      bar_(new LiveBar(*this)), views_(new LiveViews(*this)), addresses_(*this),
      timers_(env_.clock, this), channelId_(route ? route->id() : QString()) {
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
    // started_ stays true after close(), so a closed session can't be opened again.
    started_ = open_ = true;
    player_ = env_.makePlayer();
    player_->setListener(this);
    views_->started();
    bar_->started();
    connect(&tv_, &LiveTv::channelsChanged, this, &LiveSession::channelChanged);
    connect(&tv_, &LiveTv::favoritesChanged, this, &LiveSession::channelChanged);
    tune();
    overlay_->started();
}

void LiveSession::close() {
    if (!open_) return;
    // Cleared first, so answers and timers that arrive from here on fail their alive() check.
    open_ = false;
    overlay_->closed();
    subtitles_->closed();
    timers_.cancel(digitTimer_);
    disconnect(&tv_, nullptr, this, nullptr);
    // The player must stop reporting before the views let go of it and it is destroyed.
    if (player_) player_->setListener(nullptr);
    views_->closed();
    player_.reset();
}

// --- tuning ---------------------------------------------------------------------------------

void LiveSession::tune() {
    if (!alive()) return;
    // Two quick zaps make tunes 1 and 2; when the reply to 1 arrives, tune_.seq is 2 and the reply
    // is dropped.
    const int seq = ++tune_.seq;
    error_.clear();
    buffering_ = true;
    // Back to zero also makes failed() listen again, since it ignores errors once a position was
    // reported.
    positionUs_ = durationUs_ = 0;
    emit stateChanged();
    emit positionChanged();
    QPointer<LiveSession> self(this);
    auto answered = [self, seq](tl::expected<QJsonValue, QString> reply, bool live) {
        if (!self || !self->alive() || self->tune_.seq != seq) return;
        if (!reply)
            self->endTune(seq, reply.error());
        else
            self->addresses_.start(addressesOf(reply->toObject(), live));
    };
    if (route_) route_->setShown(channelId_);
    if (!catchup()) {
        // The core counts the channel as watched when it answers the play.
        env_.core.call(names::cmd::livetv_play, {{"id", channelId_}},
                       [answered, self, id = channelId_](auto reply) {
                           // Stands before the number check in answered, so a play that a newer
                           // tune has overtaken still counts as watched, under the id it was asked
                           // for.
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

void LiveSession::failed(const QString& why) {
    // Once the stream showed a position, later errors are the player's own business.
    if (!alive() || positionUs_ >= 1) return;
    addresses_.failed(why);
}

void LiveSession::endTune(int seq, const QString& error) {
    // An empty error means that an address opened.
    if (!error.isEmpty()) setError(error);
    completeTune(seq);
}

void LiveSession::completeTune(int seq) {
    if (seq != tune_.seq) return;
    // Taken out before it runs, so it runs once, and a retune made inside it can leave its own
    // callback.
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
    // From 3 hours back to 6 hours ahead.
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
    // Held until the newest tune ends. Another retune() replaces it, while a plain tune() leaves
    // it to run at that tune's end.
    tune_.completed = std::move(resume);
    overlay_->poke();
}

void LiveSession::clearProgramme() {
    // catchup() tests programStart_, so clearing it makes the next tune a live one.
    programStart_ = programEnd_ = QDateTime();
    programTitle_ = QVariant();
}

void LiveSession::moved() {
    emit channelChanged();
    emit guideChanged();
}

void LiveSession::zap(int step) {
    // Stepping from a past programme also lands on live television, as the programme is cleared
    // before the retune.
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
    emit views_->focusRequested();
}

void LiveSession::digit(QChar d) {
    digits_ = withDigit(digits_, d);
    emit digitsChanged();
    QPointer<LiveSession> self(this);
    timers_.restart(digitTimer_, kDigitMs, [self] {
        if (!self || !self->alive()) return;
        // Emptied before the lookup, so the next digit starts a new number; one that matches no
        // channel just disappears.
        const QString typed = std::exchange(self->digits_, QString());
        const std::optional<QString> found = numberedChannel(*self->tv_.channels(), typed);
        emit self->digitsChanged();
        if (found) self->goTo(*found);
    });
}

// --- state for the views --------------------------------------------------------------------

QObject* LiveSession::playerObject() const {
    // Null before start() and after close().
    return player_ ? player_->surfaceSource() : nullptr;
}

const LiveChannel* LiveSession::channel() const {
    return tv_.byId(channelId_);
}

// --- the player's reports --------------------------------------------------------------------

void LiveSession::positionChanged(qint64 us) {
    // The first report of 1 µs or more marks the address as started, and failed() ignores errors
    // from then on.
    positionUs_ = us;
    emit positionChanged();
}
void LiveSession::durationChanged(qint64 us) {
    durationUs_ = us;
    // durationMs is notified by the position signal, so there is no separate one to emit.
    emit positionChanged();
}
void LiveSession::bufferingChanged(bool buffering) {
    // tune() has already set buffering_ to true, so a player reporting true right after it causes
    // no second signal.
    if (buffering_ == buffering) return;
    buffering_ = buffering;
    emit stateChanged();
}

} // namespace vt::livetv
