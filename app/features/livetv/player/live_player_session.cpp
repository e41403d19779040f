/*
 * Runs one viewing session of a live channel or a catch-up programme, from the request to the core
 * down to the picture, subtitles and remote control. tune() asks for stream addresses, open()
 * tries them in turn on the one player, and completeTune() ends the attempt and loads the guide.
 * Replies come back asynchronously, so callbacks hold a QPointer, and two counters, tune_.seq and
 * aiSeq_, let them recognise a tune or subtitle run that has been replaced. start() has to come
 * first because it makes the player; close() undoes it. Views read the state through getters after
 * a changed signal.
 */
#include "live_player_session.h"

#include "live_clips.h"
#include "live_route.h"
#include "player_surface.h"
#include "player_view.h"
#include "redact.h"
#include "remote_command.h"
#include "subtitle_sync.h"
#include "vantrel_names.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>

namespace vt::livetv {

using input::RemoteCommand;
using player::MediaPlayer;

namespace {

constexpr int kHideMs = 5000;
constexpr int kNoteMs = 4000;
constexpr int kDigitMs = 1400;
constexpr int kCaptionsAgainMs = 3000;
// Playback resumes when 14 seconds are cached or at the 40th reading, whichever comes first. That
// is at most 39 waits of 500 ms, about 19.5 seconds plus the reads themselves. The progress note
// in fillCache() writes its 14 out as text, so the two numbers must change together.
constexpr double kAiCacheSeconds = 14;
constexpr int kAiCacheTries = 40;

// Header values of either reply, every key and value as text.
QMap<QString, QString> headersOf(const QJsonValue& value) {
    // A reply without headers gives an empty map, because toObject() on anything but an object
    // returns an empty one. Numbers and booleans go through QVariant, so 5 becomes "5" and true
    // becomes "true".
    QMap<QString, QString> out;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonValue v = it.value();
        out.insert(it.key(), v.isString() ? v.toString() : v.toVariant().toString());
    }
    return out;
}

// Fixed notation keeps large positions free of exponents in the dump-cache arguments: 12.5 becomes
// "12.500".
QString seconds3(double s) {
    return QString::number(s, 'f', 3);
}

} // namespace

// The argument env is moved from before tv_ is set up, so tv_ reads the member env_, which must
// therefore be declared ahead of it in the class. A null route is accepted and leaves number 0, no
// channel, an empty zap list and no programme.
LivePlayerSession::LivePlayerSession(LivePlayerEnv env, LiveRoute* route, QObject* parent)
    : QObject(parent), env_(std::move(env)), tv_(LiveTv::of(env_)), route_(route),
      seq_(route ? route->seq() : 0), zapList_(route ? route->channels() : QStringList()),
      channelId_(route ? route->id() : QString()) {
    if (route) {
        programStart_ = route->start();
        programEnd_ = route->end();
        programTitle_ = route->title();
    }
}

// An earlier explicit close() makes this one return at once, so the teardown runs a single time.
LivePlayerSession::~LivePlayerSession() {
    close();
}

// Works once per object: started_ stays set after close(), so a closed session can't be started
// again. The listener is in place before tune(), so no report of the first stream is missed.
void LivePlayerSession::start() {
    if (started_) return;
    started_ = open_ = true;
    player_ = env_.makePlayer();
    player_->setListener(this);
    QPointer<LivePlayerSession> self(this);
    // The handler answers false once the session is gone, which leaves the command unused.
    remoteId_ = env_.host.addRemoteHandler(
        [self](RemoteCommand command) { return self && self->onRemote(command); });
    env_.nav.followLivePip(this, [this] { livePipChanged(); });
    connect(&tv_, &LiveTv::channelsChanged, this, &LivePlayerSession::changed);
    connect(&tv_, &LiveTv::favoritesChanged, this, &LivePlayerSession::changed);
    tune();
    poke();
}

void LivePlayerSession::close() {
    if (!open_) return;
    open_ = false;
    if (remoteId_) env_.host.removeRemoteHandler(remoteId_);
    remoteId_ = 0;
    for (int* timer :
         {&hideTimer_, &digitTimer_, &noteTimer_, &ccTimer_, &aiTimer_, &aiWait_, &infoTimer_})
        cancelTimer(*timer);
    ++aiSeq_; // every job still out drops its result
    disconnect(&tv_, nullptr, this, nullptr);
    if (player_) player_->setListener(nullptr);
    // The picture item outlives this call until deleteLater() takes effect, so it loses its source
    // and its place in the scene before the player is destroyed.
    if (surface_) {
        surface_->setProperty("source", QVariant::fromValue<QObject*>(nullptr));
        surface_->setParentItem(nullptr);
        surface_->deleteLater();
    }
    player_.reset();
    // fullscreenChanged() fills startedFullscreen_ if it is still empty, so the dereference after
    // it has a value.
    if (fullscreenChanged()) env_.host.setFullscreen(*startedFullscreen_);
}

// --- tuning ---------------------------------------------------------------------------------

void LivePlayerSession::tune() {
    if (!alive()) return;
    // Each tune takes a new number. If tune 4 has begun when the reply to tune 3 arrives, 3 no
    // longer matches and the reply is dropped, so after quick zaps only the last channel opens.
    const int seq = ++tune_.seq;
    error_.clear();
    buffering_ = true;
    // failed() takes a position above zero as proof that the stream started. Without this reset,
    // errors of the new stream would be judged by the old one's position and ignored.
    positionUs_ = durationUs_ = 0;
    emit changed();
    emit positionChanged();
    QPointer<LivePlayerSession> self(this);
    // Shared by both requests: a live reply carries one address under "url", a catch-up reply an
    // array under "urls". Blank entries are skipped, and if none remain open() finds an empty list
    // and ends with its error.
    auto answered = [self, seq](tl::expected<QJsonValue, QString> reply, bool live) {
        if (!self || !self->alive() || self->tune_.seq != seq) return;
        if (!reply) {
            // A failed request also completes the tune, so the guide still loads and whatever
            // retune() left to be done still runs.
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
                           // Comes before the check for a stale tune, so a channel left in the
                           // meantime is still noted. The id is captured because channelId_ may
                           // name another channel by then.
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

// Tries the address at urlIndex_ and takes turns with addressFailed(), which moves the index on
// and calls back here. With two addresses that both fail the index goes 0, 1, 2; at 2 it equals
// the list's size and the tune ends with an error.
void LivePlayerSession::open() {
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

void LivePlayerSession::configure(int seq, int index) {
    if (!alive() || tune_.seq != seq || urlIndex_ != index) return;
    // Set again before every address. mpv runs one client's requests in the order they came,
    // so each property holds before the next and before the open without a round trip each
    // through the interface's event loop (a zap would wait for three drawn frames).
    static const std::pair<const char*, const char*> kEveryAddress[] = {
        {"cache", "yes"}, {"demuxer-readahead-secs", "30"}, {"sub-create-cc-track", "yes"}};
    for (const auto& [name, value] : kEveryAddress)
        player_->setProperty(name, value, nullptr);
    QPointer<LivePlayerSession> self(this);
    // The tune completes on success and on error alike; moving on to another address is left to
    // failed(). The number is passed along so that completeTune() can ignore an open that belongs
    // to an earlier tune.
    player_->open(urls_[index], headers_, std::nullopt, [self, seq](tl::expected<void, QString>) {
        if (self && self->alive()) self->completeTune(seq);
    });
}

void LivePlayerSession::failed(const QString& why) {
    // Once the stream showed a position, later errors are the player's own business.
    if (!alive() || positionUs_ >= 1) return;
    addressFailed(why);
}

// The index may already be past the end when a report arrives, hence the test before urls_ is
// read. Both the address and the reason are redacted, since stream addresses often carry account
// details and player errors may quote them.
void LivePlayerSession::addressFailed(const QString& why) {
    if (urlIndex_ < urls_.size())
        qWarning("live: %s didn't start: %s", qPrintable(player::redactSecrets(urls_[urlIndex_])),
                 qPrintable(player::redactSecrets(why)));
    ++urlIndex_;
    open();
}

void LivePlayerSession::completeTune(int seq) {
    if (seq != tune_.seq) return;
    // Taken out before it is called, so a second completion of the same tune finds nothing to run,
    // and a callback that tunes again can store a successor that isn't wiped afterwards.
    auto completed = std::exchange(tune_.completed, nullptr);
    // The guide once per tune, whatever its end.
    loadGuide();
    if (completed) completed();
}

void LivePlayerSession::setError(const QString& text) {
    error_ = text;
    emit changed();
}

void LivePlayerSession::loadGuide() {
    if (!alive()) return;
    // The window reaches 3 hours back and 6 hours ahead: at 20:00 it covers 17:00 to 02:00.
    const QDateTime at = now();
    QPointer<LivePlayerSession> self(this);
    tv_.guide({channelId_}, at.addSecs(-10800), at.addSecs(21600), [self](const GuideMap& guide) {
        if (!self || !self->alive()) return;
        // For the channel current now: an answer for a channel left meanwhile empties it.
        self->programs_ = guide.value(self->channelId_);
        emit self->changed();
    });
}

void LivePlayerSession::retune() {
    if (!alive()) return;
    // stopAi() ends the subtitle run but leaves subsMode_ alone, so the chosen mode carries over
    // to the new channel. It is applied again only when the tune completes, because both kinds of
    // subtitles depend on the new stream.
    const QString mode = subsMode_;
    stopAi();
    cancelTimer(ccTimer_);
    tune();
    QPointer<LivePlayerSession> self(this);
    // Set after tune() has taken its new number. It replaces the callback of a tune that was cut
    // short, which then never runs.
    tune_.completed = [self, mode] {
        if (!self || !self->alive()) return;
        if (mode == "ai") {
            self->startAi();
        } else if (mode == "cc") {
            // The new stream gets three seconds to show its caption track before the lookup. Track
            // ids belong to a stream, so the track is searched for again, and the mode is read
            // again in case captions were switched off during the wait.
            self->restartTimer(self->ccTimer_, kCaptionsAgainMs, [self] {
                if (!self || !self->alive() || self->subsMode_ != "cc") return;
                if (auto track = self->ccTrack())
                    self->player_->selectSubtitle({track->id, {}, {}, {}});
            });
        }
    };
    poke();
}

// The programme belongs to the channel the route was opened with, so zap() and goTo() drop it
// before they tune to another.
void LivePlayerSession::clearProgramme() {
    programStart_ = programEnd_ = QDateTime();
    programTitle_ = QVariant();
}

void LivePlayerSession::zap(int step) {
    // No target means nothing changes: the current stream and its subtitles go on undisturbed.
    const auto target = zapTarget(zapList_, channelId_, step);
    if (!target) return;
    channelId_ = *target;
    clearProgramme();
    retune();
}

void LivePlayerSession::goTo(const QString& channelId) {
    if (!alive()) return;
    channelId_ = channelId;
    clearProgramme();
    listOpen_ = false;
    retune();
    emit focusRequested();
}

// Every digit restarts the wait, so 1 and then 2 within 1.4 seconds are looked up together as one
// number. When the wait ends the digits are cleared whether or not a channel matches.
void LivePlayerSession::digit(QChar d) {
    digits_ = withDigit(digits_, d);
    emit changed();
    QPointer<LivePlayerSession> self(this);
    restartTimer(digitTimer_, kDigitMs, [self] {
        if (!self || !self->alive()) return;
        const QString typed = std::exchange(self->digits_, QString());
        // Holds a copy of the id, because the changed signal goes out before goTo() uses it. The
        // typed text must equal the channel's number exactly, and of several channels with the
        // same number the first in the list wins.
        std::optional<QString> found;
        for (const LiveChannel& c : *self->tv_.channels()) {
            if (c.number().toString() == typed) {
                found = c.id();
                break;
            }
        }
        emit self->changed();
        if (found) self->goTo(*found);
    });
}

// --- input ----------------------------------------------------------------------------------

bool LivePlayerSession::key(int key, const QString& text, bool autoRepeat) {
    // Digits are taken first, then keys that stand for remote commands, then single letters. A
    // false return means the key wasn't used here.
    if (!alive()) return false;
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
        digit(text[0]);
        poke();
        return true;
    }
    std::optional<RemoteCommand> command;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        command = RemoteCommand::up;
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        command = RemoteCommand::down;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        command = RemoteCommand::select;
        break;
    case Qt::Key_Left:
        command = RemoteCommand::left;
        break;
    case Qt::Key_Right:
        command = RemoteCommand::right;
        break;
    case Qt::Key_Space:
        command = RemoteCommand::playPause;
        break;
    default:
        break;
    }
    // A refused command falls through to false: Left on a live channel, for example, or an arrow
    // while the channel list is open. Commands are tried before the auto-repeat test, so holding
    // an arrow keeps zapping, whereas a held letter acts only once.
    if (command && onRemote(*command)) return true;
    if (autoRepeat) return false;
    switch (key) {
    case Qt::Key_I:
        setInfoOpen(!infoOpen_);
        return true;
    case Qt::Key_F:
        toggleFullscreen();
        return true;
    case Qt::Key_C:
        cycleSubs();
        poke();
        return true;
    case Qt::Key_S: {
        QPointer<LivePlayerSession> self(this);
        tv_.toggleFavorite(channelId_, [self] {
            if (self) emit self->changed();
        });
        poke();
        return true;
    }
    default:
        return false;
    }
}

bool LivePlayerSession::onTop() const {
    return alive() && env_.nav.isTop(seq_) && !mini();
}

bool LivePlayerSession::onRemote(RemoteCommand command) {
    // While the list is open, commands are refused here so that the list can use them for its own
    // movement.
    if (!onTop() || listOpen_) return false;
    switch (command) {
    case RemoteCommand::up:
    case RemoteCommand::next:
    case RemoteCommand::channelUp:
        zap(-1);
        break;
    case RemoteCommand::down:
    case RemoteCommand::previous:
    case RemoteCommand::channelDown:
        zap(+1);
        break;
    case RemoteCommand::select:
    case RemoteCommand::menu:
        listOpen_ = true;
        emit changed();
        break;
    case RemoteCommand::playPause:
        player_->toggle();
        break;
    case RemoteCommand::left:
        if (!catchup()) return false;
        // Positions are kept in microseconds and seeks are given in milliseconds. Back is 10
        // seconds, stopped at the start: at 4,000,000 µs, 4000 - 10,000 gives -6000, which becomes
        // 0. Forward is 30 seconds, with no limit applied here.
        player_->seek(std::max<qint64>(0, positionUs_ / 1000 - 10'000));
        break;
    case RemoteCommand::right:
        if (!catchup()) return false;
        player_->seek(positionUs_ / 1000 + 30'000);
        break;
    case RemoteCommand::fullscreen:
        toggleFullscreen();
        break;
    default:
        return false;
    }
    poke();
    return true;
}

bool LivePlayerSession::onBack() {
    if (!alive() || !env_.nav.isTop(seq_) || mini()) return false;
    // Back undoes one layer at a time: an open list closes first, a session without an error
    // shrinks to the mini view, and one showing an error is left altogether, as there is no
    // picture to keep.
    if (listOpen_) {
        listOpen_ = false;
        emit changed();
        emit focusRequested();
    } else if (error_.isEmpty()) {
        toMini();
    } else {
        env_.nav.pop();
    }
    return true;
}

bool LivePlayerSession::startedFullscreen() {
    // Taken at its first use, so that first use never changes the window.
    if (!startedFullscreen_) startedFullscreen_ = env_.host.fullscreen();
    return *startedFullscreen_;
}

bool LivePlayerSession::fullscreenChanged() {
    const bool started = startedFullscreen();
    return env_.host.fullscreen() != started;
}

void LivePlayerSession::toMini() {
    listOpen_ = false;
    // Also stops the once-a-second reads that feed the info panel.
    setInfoOpen(false);
    emit changed();
    if (fullscreenChanged()) env_.host.setFullscreen(*startedFullscreen_);
    env_.nav.showTab(AppTab::live);
    parkSurface();
    env_.nav.enterLivePip(seq_);
}

void LivePlayerSession::livePipChanged() {
    if (!alive()) return;
    emit changed();
    if (!mini() && env_.nav.isTop(seq_)) {
        poke();
        QPointer<LivePlayerSession> self(this);
        // The focus request waits for a frame, so that it isn't sent while the views are still
        // changing places.
        env_.clock.afterFrame([self] {
            if (self && self->alive()) emit self->focusRequested();
        });
    }
}

void LivePlayerSession::leave() {
    if (alive() && env_.nav.isTop(seq_)) env_.nav.pop();
}
void LivePlayerSession::exitMini() {
    if (!alive() || !mini()) return;
    // Has to happen before the navigation call, while the mini view that holds the picture still
    // exists.
    parkSurface();
    env_.nav.exitLivePip();
}
void LivePlayerSession::closeMini() {
    if (alive() && mini()) env_.nav.closeLivePip();
}
void LivePlayerSession::toggleFullscreen() {
    env_.host.setFullscreen(!env_.host.fullscreen());
}
void LivePlayerSession::closeInfo() {
    setInfoOpen(false);
}

void LivePlayerSession::setInfoOpen(bool open) {
    infoOpen_ = open;
    // Cancelled on opening as well as on closing, so opening an open panel leaves one repeating
    // timer and not two.
    cancelTimer(infoTimer_);
    if (open && alive()) {
        // The figures once now, then every second while the panel shows.
        readInfo(0, std::make_shared<QMap<QString, QString>>());
        // The tick captures a plain this, which holds because close(), also run by the destructor,
        // cancels infoTimer_.
        infoTimer_ = env_.clock.startTimer(
            1000, true, [this] { readInfo(0, std::make_shared<QMap<QString, QString>>()); });
    }
    emit changed();
}

// Reads one property at a time, each answer asking for the next index, and publishes the map only
// when all are through, so the panel never mixes two rounds. With three properties, 0 to 2 are
// read and index 3 publishes. A property that can't be read is left out, and closing the panel
// ends the chain at its next step.
void LivePlayerSession::readInfo(int index, std::shared_ptr<QMap<QString, QString>> values) {
    static const QStringList properties = player::infoProperties();
    if (!alive() || !infoOpen_) return;
    if (index == properties.size()) {
        infoValues_ = *values;
        emit changed();
        return;
    }
    QPointer<LivePlayerSession> self(this);
    player_->property(properties[index],
                      [self, index, values](tl::expected<QString, QString> value) {
                          if (!self) return;
                          if (value) values->insert(properties[index], *value);
                          self->readInfo(index + 1, values);
                      });
}

QVariantList LivePlayerSession::infoRows() const {
    QVariantList out;
    for (const player::InfoRow& row : player::infoRows(infoValues_))
        out.push_back(QVariantMap{{"label", row.label},
                                  {"value", row.value},
                                  {"warn", row.warn},
                                  {"accent", row.accent}});
    return out;
}
void LivePlayerSession::closeList() {
    if (!listOpen_) return;
    listOpen_ = false;
    emit changed();
    emit focusRequested();
}

void LivePlayerSession::poke() {
    if (!alive()) return;
    if (!controlsVisible_) {
        controlsVisible_ = true;
        emit changed();
    }
    QPointer<LivePlayerSession> self(this);
    restartTimer(hideTimer_, kHideMs, [self] {
        // An open list keeps the controls up when the time runs out; the next poke() starts a new
        // count.
        if (!self || !self->alive() || self->listOpen_) return;
        self->controlsVisible_ = false;
        emit self->changed();
    });
}

// A newer note replaces the one showing and gets its full time: notes at 0 and 3 seconds leave the
// second on screen until 7.
void LivePlayerSession::note(const QString& text) {
    noteText_ = text;
    emit changed();
    QPointer<LivePlayerSession> self(this);
    restartTimer(noteTimer_, kNoteMs, [self] {
        if (!self || !self->alive()) return;
        self->noteText_.clear();
        emit self->changed();
    });
}

// The id must be a member of this session, because its address is kept and written when the timer
// fires. The tick runs even if the session is gone, so it must check that itself.
void LivePlayerSession::restartTimer(int& id, int ms, std::function<void()> tick) {
    cancelTimer(id);
    int* slot = &id;
    QPointer<LivePlayerSession> self(this);
    id = env_.clock.startTimer(ms, false, [self, slot, tick = std::move(tick)] {
        // Cleared before the tick, not after: fillCache() starts a new timer in the same slot from
        // within its tick, and clearing later would lose that timer's id.
        if (self) *slot = 0;
        tick();
    });
}

// Zero stands for no timer, so cancelling twice or before any start does nothing.
void LivePlayerSession::cancelTimer(int& id) {
    if (id) env_.clock.cancelTimer(id);
    id = 0;
}

void LivePlayerSession::setMiniActive(bool active) {
    if (miniActive_ == active) return;
    miniActive_ = active;
    emit changed();
}

void LivePlayerSession::attachSurface(QQuickItem* container) {
    if (!alive() || !container) return;
    if (!container->window()) {
        // Out of a window the item would lose its render context: it moves once the view shows.
        auto pending = std::make_shared<QMetaObject::Connection>();
        QPointer<QQuickItem> target = container;
        *pending = connect(container, &QQuickItem::windowChanged, this,
                           [this, target, pending](QQuickWindow* window) {
                               if (!window) return;
                               QObject::disconnect(*pending);
                               attachSurface(target);
                           });
        return;
    }
    if (!surface_) {
        auto* surface = new player::PlayerSurface();
        // The session is the item's QObject parent, so a view that goes away doesn't delete it;
        // setParentItem() only decides where it is drawn.
        surface->setParent(this);
        surface->setObjectName("livePicture");
        surface->setSource(player_->surfaceSource());
        surface_ = surface;
    }
    // Undoes the hiding done by parkSurface().
    surface_->setVisible(true);
    if (surface_->parentItem() == container) return;
    // One picture item for both views: libmpv draws into one render context per player, and
    // the item keeps its context as long as it stays in the window.
    for (const QMetaObject::Connection& c : surfaceFit_)
        QObject::disconnect(c);
    surface_->setParentItem(container);
    surface_->setPosition({0, 0});
    surface_->setSize(container->size());
    QPointer<QQuickItem> surface = surface_;
    auto fit = [surface, container] {
        if (surface && surface->parentItem() == container) surface->setSize(container->size());
    };
    surfaceFit_ = {connect(container, &QQuickItem::widthChanged, surface_, fit),
                   connect(container, &QQuickItem::heightChanged, surface_, fit)};
    surface_->update();
}

void LivePlayerSession::parkSurface() {
    // The view that holds the picture is about to go: an item that leaves the window loses its
    // renderer, and libmpv turns the video off for good when its render context is freed. The
    // picture waits, hidden, in the window until the next view takes it.
    if (!surface_ || !surface_->window()) return;
    QQuickItem* root = surface_->window()->contentItem();
    if (surface_->parentItem() == root) return;
    for (const QMetaObject::Connection& c : surfaceFit_)
        QObject::disconnect(c);
    surfaceFit_.clear();
    surface_->setVisible(false);
    surface_->setParentItem(root);
}

// --- state for the views --------------------------------------------------------------------

QObject* LivePlayerSession::playerObject() const {
    return player_ ? player_->surfaceSource() : nullptr;
}

// Null when the channel isn't known; the name, number and logo getters then give an empty string.
const LiveChannel* LivePlayerSession::channel() const {
    return tv_.byId(channelId_);
}
QString LivePlayerSession::channelName() const {
    const LiveChannel* c = channel();
    return c ? c->name() : QString();
}
QString LivePlayerSession::channelNumber() const {
    const LiveChannel* c = channel();
    return c ? c->number().toString() : QString();
}
QString LivePlayerSession::channelLogo() const {
    const LiveChannel* c = channel();
    return c ? c->logo().toString() : QString();
}
bool LivePlayerSession::favorite() const {
    return tv_.isFavorite(channelId_);
}
bool LivePlayerSession::mini() const {
    // The mini slot may hold another session's route, so the numbers are compared.
    const AppRoute* slot = env_.nav.livePip();
    return slot && slot->seq() == seq_;
}

QString LivePlayerSession::titleLine() const {
    if (catchup()) {
        const QString title = programTitle_.toString();
        return title.isEmpty() ? QStringLiteral("Catch-up") : title;
    }
    const LiveProgram* current = currentProgram(programs_, now());
    return current ? current->title : QStringLiteral("No guide for this channel");
}

QString LivePlayerSession::timesLine() const {
    // Parts with nothing to show are left out, so the line is empty when neither a current nor a
    // next programme is found.
    QStringList parts;
    if (catchup()) {
        parts << hm(programStart_) + "–" + hm(programEnd_);
        return parts.join("    ");
    }
    const LiveProgram* current = currentProgram(programs_, now());
    if (current) parts << hm(current->start) + "–" + hm(current->end);
    if (const LiveProgram* next = nextProgram(programs_, current))
        parts << "Next: " + next->title + " at " + hm(next->start);
    return parts.join("    ");
}

// Gives 0 to 1, or -1 when there is no length to measure against. Catch-up uses the player's
// position, live uses the clock against the guide: 20:15 in a programme from 20:00 to 21:00 is 900
// / 3600 = 0.25.
double LivePlayerSession::progress() const {
    if (catchup()) {
        if (durationUs_ <= 0) return -1;
        return std::clamp(double(positionUs_ / 1000) / double(durationUs_ / 1000), 0.0, 1.0);
    }
    const QDateTime at = now();
    const LiveProgram* current = currentProgram(programs_, at);
    if (!current) return -1;
    const qint64 length = current->start.secsTo(current->end);
    if (length <= 0) return -1;
    return std::clamp(double(current->start.secsTo(at)) / double(length), 0.0, 1.0);
}

QVariantList LivePlayerSession::listChannels() const {
    QVariantList out;
    for (const QString& id : zapList_)
        if (const LiveChannel* c = tv_.byId(id)) out << c->toMap();
    return out;
}

// Counts rows the way listChannels() builds them, skipping ids that are no longer known, so the
// index fits the shown list. For A, B, C with B unknown and C current the answer is 1, not 2.
int LivePlayerSession::listCurrent() const {
    int index = 0;
    for (const QString& id : zapList_) {
        if (!tv_.byId(id)) continue;
        if (id == channelId_) return index;
        ++index;
    }
    return -1;
}

// --- the player's reports --------------------------------------------------------------------

void LivePlayerSession::positionChanged(qint64 us) {
    // Besides moving the progress, the first position above zero tells failed() that the stream
    // has started.
    positionUs_ = us;
    emit positionChanged();
}
void LivePlayerSession::durationChanged(qint64 us) {
    // Shares the position's signal, because catch-up progress depends on both values.
    durationUs_ = us;
    emit positionChanged();
}
void LivePlayerSession::bufferingChanged(bool buffering) {
    if (buffering_ == buffering) return;
    buffering_ = buffering;
    emit changed();
}

// --- subtitles ------------------------------------------------------------------------------

std::optional<player::Track> LivePlayerSession::ccTrack() const {
    if (!player_) return std::nullopt;
    // "auto" and "no" are selection choices and not real tracks, so they are passed over; the
    // first real subtitle track is taken.
    for (const player::Track& t : player_->tracks())
        if (t.type == "sub" && t.id != "auto" && t.id != "no") return t;
    return std::nullopt;
}

void LivePlayerSession::cycleSubs() {
    QPointer<LivePlayerSession> self(this);
    env_.core.call(names::cmd::aisubs_status, {}, [self](tl::expected<QJsonValue, QString> reply) {
        if (!self || !self->alive()) return;
        // A failed status reply counts as having no key. The key is asked for on each press, so
        // one added during playback takes effect without a new tune.
        const bool key = reply && reply->toObject().value("hasKey").toBool();
        const QStringList offered = subtitleModes(self->ccTrack().has_value(), key);
        const QString next = nextMode(self->subsMode_, offered);
        // Getting the same mode back means there is nothing to switch to, so a note explains why
        // the press had no effect.
        if (next == self->subsMode_) {
            self->note(kNoCaptions);
            return;
        }
        self->setSubs(next);
    });
}

void LivePlayerSession::setSubs(const QString& mode) {
    if (!alive()) return;
    // Runs before the mode is looked at, so even choosing "ai" again begins with a fresh run and
    // no old cues.
    stopAi();
    subsMode_ = mode;
    emit changed();
    if (mode == "cc") {
        if (auto track = ccTrack()) player_->selectSubtitle({track->id, {}, {}, {}});
        note("Captions on");
        return;
    }
    // AI subtitles also need the player's own track off, since their text reaches the views
    // through aiLine_ and would otherwise appear beside the captions.
    player_->selectSubtitle({"no", {}, {}, {}});
    if (mode == "ai")
        startAi();
    else
        note("Subtitles off");
}

// Calls done once for each answer, with no value if the read failed, the text isn't a number, or
// it is infinite or NaN: "12.5" gives 12.5, "n/a" gives nothing.
void LivePlayerSession::readNumber(const QString& name,
                                   std::function<void(std::optional<double>)> done) {
    player_->property(name, [done = std::move(done)](tl::expected<QString, QString> value) {
        if (!value) return done(std::nullopt);
        bool ok = false;
        const double v = value->trimmed().toDouble(&ok);
        done(ok && std::isfinite(v) ? std::optional(v) : std::nullopt);
    });
}

void LivePlayerSession::startAi() {
    if (!alive()) return;
    const int generation = ++aiSeq_;
    // Pausing lets the stream run ahead of the picture. Clips are cut from the part of the cache
    // not yet shown, so without that lead there would be nothing to transcribe in time.
    player_->pause();
    fillCache(generation, 1);
}

void LivePlayerSession::fillCache(int generation, int attempt) {
    QPointer<LivePlayerSession> self(this);
    readNumber("demuxer-cache-duration", [self, generation, attempt](std::optional<double> v) {
        if (!self || !self->alive()) return;
        // The pause made by startAi() is lifted here if the mode has changed since. If it is still
        // "ai", a newer run is responsible for playing and this one only steps aside.
        if (self->aiSeq_ != generation) {
            if (self->subsMode_ != "ai") self->player_->play();
            return;
        }
        // A failed read counts as 0 seconds. With 9.6 seconds cached the note says 10 of 14 and
        // the next reading follows in 500 ms; the last attempt plays with whatever is there.
        const double cached = v.value_or(0);
        if (cached < kAiCacheSeconds && attempt < kAiCacheTries) {
            self->note("Preparing subtitles… " + QString::number(std::lround(cached)) + " of 14 s");
            self->restartTimer(self->aiWait_, 500, [self, generation, attempt] {
                if (self && self->alive()) self->fillCache(generation, attempt + 1);
            });
            return;
        }
        self->player_->play();
        self->note("AI subtitles on");
        self->readNumber("time-pos", [self, generation](std::optional<double> position) {
            if (!self || !self->alive() || self->aiSeq_ != generation) return;
            // The first clip starts just ahead of the picture, and later clips follow on from
            // aiNext_.
            self->aiNext_ = position.value_or(0) + 0.3;
            self->cancelTimer(self->aiTimer_);
            self->aiTimer_ = self->env_.clock.startTimer(1000, true, [self, generation] {
                if (self && self->alive()) self->aiPump(generation);
            });
        });
    });
}

// Called once a second: picks the line for the current position, drops old cues and starts the
// next clip when enough is cached. At most two clips are in work at a time.
void LivePlayerSession::aiPump(int generation) {
    if (aiJobs_ >= 2 || generation != aiSeq_) return;
    QPointer<LivePlayerSession> self(this);
    readNumber("time-pos", [self, generation](std::optional<double> position) {
        if (!self || !self->alive() || !position) return;
        self->readNumber(
            "demuxer-cache-time", [self, generation, position](std::optional<double> cacheTime) {
                if (!self || !self->alive() || !cacheTime || generation != self->aiSeq_) return;
                const double at = *position;
                const QString line = cueAt(self->aiCues_, at).value_or(QString());
                if (line != self->aiLine_) {
                    self->aiLine_ = line;
                    emit self->changed();
                }
                self->aiCues_.removeIf([at](const Cue& c) { return c.end < at - 2; });
                // If the picture has overtaken the planned clip, the plan jumps to half a second
                // ahead, since subtitles for a passed stretch would come too late.
                if (self->aiNext_ < at) self->aiNext_ = at + 0.5;
                // The whole clip must be in the cache, with half a second to spare, before it can
                // be cut; otherwise a later tick tries again.
                if (*cacheTime < self->aiNext_ + kClipSeconds + 0.5) return;
                // The test of two jobs was made at the pump's start; the reads came in between.
                if (self->aiJobs_ >= 2) return;
                const double start = self->aiNext_;
                const double end = start + kClipSeconds;
                // The range is claimed before the job starts, so the next tick takes the clip
                // right after it. A job that fails doesn't hand its range back, and that stretch
                // stays without subtitles.
                self->aiNext_ = end;
                ++self->aiJobs_;
                self->aiJob(generation, start, end);
            });
    });
}

// Carries one clip through four steps: cut from the cache to a file, decoded to WAV, sent to the
// core, turned into cues. Every way out must call finish exactly once; a missed call would keep
// its place in aiJobs_ taken, and two of them would stop aiPump() for good.
void LivePlayerSession::aiJob(int generation, double start, double end) {
    QPointer<LivePlayerSession> self(this);
    auto finish = [self] {
        if (self) --self->aiJobs_;
    };
    const auto clip = createClipFile(start);
    if (!clip) {
        finish();
        return;
    }
    const QString clipPath = *clip;
    player::SyncEnv decodeEnv{env_.core, env_.clock, env_.makeDecoder};
    CoreLink* core = &env_.core;
    player_->runCommand(
        {"dump-cache", seconds3(start), seconds3(end), clipPath},
        [self, generation, start, clipPath, decodeEnv, core,
         finish](tl::expected<void, QString> dumped) {
            if (!dumped || !self || !self->alive()) {
                QFile::remove(clipPath);
                finish();
                return;
            }
            player::DecodeRequest request;
            request.url = clipPath;
            player::decodeAudioToWav(
                decodeEnv, request,
                [self, generation, start, clipPath, core, finish](std::optional<QString> wav) {
                    // The clip is needed only for decoding, so it goes here whether or not that
                    // worked and even if the session is gone.
                    QFile::remove(clipPath);
                    if (!wav || !self || !self->alive() || self->aiSeq_ != generation) {
                        if (wav) QFile::remove(*wav); // never sent: nobody else deletes it
                        finish();
                        return;
                    }
                    // Sends the text of the last three cues along as context: with five cues these
                    // are indexes 2, 3 and 4, and with fewer than three it starts at 0.
                    QJsonArray context;
                    const auto& cues = self->aiCues_;
                    for (qsizetype i = std::max<qsizetype>(0, cues.size() - 3); i < cues.size();
                         ++i)
                        context.push_back(cues[i].text);
                    core->call(
                        names::cmd::aisubs_transcribe, {{"path", *wav}, {"context", context}},
                        [self, generation, start, finish](tl::expected<QJsonValue, QString> reply) {
                            if (!self || !self->alive() || self->aiSeq_ != generation || !reply) {
                                finish();
                                return;
                            }
                            const QJsonObject o = reply->toObject();
                            const QString error = o.value("error").toVariant().toString();
                            if (error == "key") {
                                // Must precede the note, because setSubs() shows "Subtitles off",
                                // which the explanation then replaces. It also raises aiSeq_, so
                                // another clip still in work drops its result.
                                self->setSubs("off");
                                self->note("Gemini didn't accept the key. Check it in Settings › "
                                           "Integrations.");
                            } else if (error == "quota") {
                                self->note("Gemini's limit was reached; subtitles resume shortly.");
                                // Leaves a gap of 20 seconds after the end of this clip before the
                                // next one begins, so the pump sends nothing until the cache
                                // reaches past it.
                                self->aiNext_ = start + kClipSeconds + 20;
                            } else {
                                self->aiCues_.append(cuesOf(o.value("lines").toArray(), start));
                            }
                            finish();
                        });
                });
        });
}

void LivePlayerSession::stopAi() {
    // subsMode_ is left to the caller, as retune() stops a run but keeps the mode. aiJobs_ isn't
    // reset either: jobs still out count themselves down when they finish, and a reset would take
    // it below zero.
    ++aiSeq_;
    // A cache wait still out sees the new generation and plays the picture again.
    cancelTimer(aiTimer_);
    aiCues_.clear();
    if (!aiLine_.isEmpty()) {
        aiLine_.clear();
        emit changed();
    }
}

} // namespace vt::livetv
