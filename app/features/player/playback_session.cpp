/*
 * Runs one player screen from start() to close(): it opens the address, turns the player's reports
 * into shown state and core commands, and replaces a stream that fails before it has begun.
 * start() leads through openMedia(), configure() and night mode to startPlayback(); the first
 * known duration then sets off the reads that need a loaded video. Replies that arrive later hold
 * a copy of alive_ and check it before they touch the session. State changes reach the views
 * through notifyAll(), or notifyPosition() for a tick. close() releases everything in a set order
 * and sends the last position.
 */
#include "features/player/playback_session.h"
#include "vantrel_names.h"

#include "features/player/player_overlay.h"
#include "features/player/track_choices.h"

#include "features/streams/player_route.h"

#include <QJsonDocument>
#include <algorithm>

namespace vt::player {

using vt::input::RemoteCommand;

namespace {

// The properties set before every open, in this order.
QList<std::pair<QString, QString>> configuration(const QString& alang) {
    // alang has to be in place before the open, as mpv picks the audio track while loading. sid
    // and sub-auto keep mpv from choosing or finding subtitles itself; the track choices do that.
    // The demuxer may hold up to 256 MiB ahead, and the volume may go to 200 percent.
    return {{"alang", alang},
            {"sid", "no"},
            {"sub-auto", "no"},
            {"cache", "yes"},
            {"demuxer-max-bytes", "256MiB"},
            {"volume-max", "200"}};
}

// The "media" event's buttons and the remote commands they run.
constexpr std::pair<const char*, RemoteCommand> kMediaButtons[] = {
    {"play", RemoteCommand::playPause},    {"pause", RemoteCommand::playPause},
    {"stop", RemoteCommand::stop},         {"next", RemoteCommand::next},
    {"previous", RemoteCommand::previous}, {"fastForward", RemoteCommand::fastForward},
    {"rewind", RemoteCommand::rewind},
};

} // namespace

PlaybackSession::PlaybackSession(PlayerEnv env, PlayerRoute* route, QObject* parent)
    : QObject(parent), env_(std::move(env)), route_(route), overlay_(new PlayerOverlay(*this)),
      tracks_(new TrackChoices(*this, this)), mini_(new MiniPlayer(*this)), notifier_(this),
      positionGroup_(notifier_.group({"positionMs", "skipShowing", "skipText"})),
      bufferGroup_(notifier_.group({"bufferMs"})) {
    url_ = route->url;
    headers_ = route->headers;
    streamTitle_ = route->title;
    bingeGroup_ = route->bingeGroup;
    cachedLink_ = route->cached;
    // A start of 0 is a value too: it means from the beginning and wins over the saved position.
    // Only an unset or null one leaves the choice to startPlayback().
    if (route->startMs.isValid() && !route->startMs.isNull())
        startOverride_ = route->startMs.toLongLong();
    if (route->restoreFullscreen.isValid() && !route->restoreFullscreen.isNull())
        startedFullscreen_ = route->restoreFullscreen.toBool();
    // Primed last, once the fields taken from the route have their values.
    notifier_.prime();
    overlay_->notifier().prime();
    tracks_->notifier().prime();
    mini_->notifier().prime();
}

PlaybackSession::~PlaybackSession() {
    // Does nothing if the session was closed before or never started. The flag outlives the
    // session in the callbacks that copied it, and false tells them not to touch this object.
    close();
    *alive_ = false;
}

// Makes the player on first use, so it must not be called after close(), which would leave a new
// one running; configure() and startPlayback() check open_ first. Code that only wants an existing
// player uses media().
MediaPlayer& PlaybackSession::player() {
    if (!player_) {
        player_ = env_.makePlayer();
        player_->setListener(this);
        notifyAll();
    }
    return *player_;
}

QObject* PlaybackSession::playerObject() const {
    return player_ ? player_->surfaceSource() : nullptr;
}

void PlaybackSession::start() {
    // started_ is never reset, so a closed session can't be started again.
    if (started_) return;
    started_ = open_ = true;
    // Called for its effect: it notes the window's state now, before anything on this screen can
    // change it.
    startedFullscreen();
    env_.host.followSettings(this, [this] { settingsChanged(); });
    env_.host.followFullscreen(this, [this] { fullscreenChanged(); });
    env_.nav.followMini(miniSlot::film, this, [this] { pipChanged(); });
    remoteHandler_ =
        env_.host.addRemoteHandler([this](RemoteCommand c) { return overlay_->onRemote(c); });
    openMedia();
    // The player's streams reach the listener; a core event stays subscribed for the bridge's
    // life, so it checks that this session is still open.
    auto alive = alive_;
    env_.core.on(names::event::media, [this, alive](const QJsonValue& value) {
        if (*alive && open_) onMedia(value);
    });
    reportTimer_.start(10'000, true, [this] { reportTick(); });
    overlay_->started();
    mini_->started();
    loadExtras();
}

void PlaybackSession::close() {
    if (!open_) return;
    // Cleared first, so that a second close() or a callback set off by the steps below finds the
    // session closed.
    open_ = false;
    emit closing();
    // Left while another source is being found: that search ends too.
    if (auto stop = std::exchange(stopFallback_, nullptr)) stop();
    env_.host.removeRemoteHandler(remoteHandler_);
    if (mini_->holds()) env_.core.send(names::cmd::pipwin_close, {{"reason", "closed"}});
    // A video that ended was saved with its full length already; saving the position here would
    // turn it back into a half-watched one.
    if (!ended_ && positionUs_ > 0) save();
    env_.core.send(names::cmd::playback_stop,
                   {{"positionMs", positionUs_ / 1000}, {"durationMs", durationUs_ / 1000}});
    reportTimer_.stop();
    upNextTimer_.stop();
    // The listener goes before the player, so nothing the player reports while it is destroyed
    // reaches this session.
    if (player_) player_->setListener(nullptr);
    player_.reset();
    notifyAll();
    torrentTimer_.stop();
    overlay_->closed();
    if (!handedOff_) env_.core.send(names::cmd::torrent_keepOnly, {{"url", ""}});
    // After a hand-off the next screen goes on using the torrent, the full screen state and the
    // refresh rate, so none of them is put back here.
    if (!handedOff_) {
        const bool restore = startedFullscreen();
        if (env_.host.fullscreen() != restore) env_.host.setFullscreen(restore);
        env_.core.send(names::cmd::display_restoreRate, {});
    }
}

void PlaybackSession::stopTimer(int& id) {
    if (id) env_.clock.cancelTimer(id);
    id = 0;
}

bool PlaybackSession::startedFullscreen() {
    // The first call fixes the answer for the whole session. A value from the route comes before
    // it, which carries the original state through a run of episodes.
    if (!startedFullscreen_) startedFullscreen_ = env_.host.fullscreen();
    return *startedFullscreen_;
}

void PlaybackSession::notifyAll() {
    notifier_.refresh();
    overlay_->notifier().refresh();
    tracks_->notifier().refresh();
    mini_->notifier().refresh();
}

// A tick re-reads only what shows the position.
void PlaybackSession::notifyPosition() {
    // The session's group also holds skipShowing and skipText, because activeSegment() depends on
    // the position. A new property that depends on it must join a group, or it stays stale between
    // calls of notifyAll().
    notifier_.refresh(positionGroup_);
    overlay_->notifier().refresh(overlay_->positionGroup());
    tracks_->notifier().refresh(tracks_->positionGroup());
    mini_->notifier().refresh(mini_->positionGroup());
}

// Opening: the configuration, night mode, then the media.
void PlaybackSession::openMedia() {
    // Sent before each open, since a replacement source changes url_.
    env_.core.send(names::cmd::torrent_keepOnly, {{"url", url_}});
    configure(0);
}

// Sets one property a call, and the reply starts the next step. Steps 0 to 5 set the six
// properties; step 6 equals the list's size and goes on to night mode and then playback. A refused
// property is passed over, so it can't keep the video from opening.
void PlaybackSession::configure(int step) {
    if (!open_) return;
    const auto properties = configuration(alangFor(settingText("audioLanguage", "eng")));
    if (step == properties.size()) {
        tracks_->applyNightMode([this] { startPlayback(); });
        return;
    }
    auto alive = alive_;
    player().setProperty(properties[step].first, properties[step].second,
                         [this, alive, step](tl::expected<void, QString>) {
                             if (*alive) configure(step + 1);
                         });
}

void PlaybackSession::startPlayback() {
    if (!open_) return;
    watchTorrent();
    std::optional<qint64> startAt = startOverride_;
    // The route's start position comes first; without one the host gives the place where this
    // video was left.
    if (!startAt) startAt = env_.host.resumeMs(route_->videoId);
    startOverride_.reset();
    // Goes the way of a failed stream, so another source is looked for.
    if (!playableAddress(url_)) {
        onError(QStringLiteral("Unrecognized address"));
        return;
    }
    // The result is ignored here, as failures come through the listener's failed().
    player().open(url_, headers_, startAt, [](tl::expected<void, QString>) {});
}

void PlaybackSession::report() {
    // Notice clips, cloud files and videos of unknown length are not reported.
    if (isPlaceholder() || route_->videoId.startsWith("cloud:") || durationUs_ <= 0) return;
    QJsonObject args = titleArgs();
    args.insert("episodeLabel", episodeLabel());
    args.insert("positionMs", positionUs_ / 1000);
    args.insert("durationMs", durationUs_ / 1000);
    args.insert("playing", playing_);
    env_.core.send(names::cmd::playback_update, args);
}

void PlaybackSession::save(bool ended) {
    if (isPlaceholder() || route_->videoId.startsWith("cloud:")) return;
    // An ended video is saved at its full length: 5'400'000'000 µs become 5'400'000 ms as both
    // position and duration. A position of 0 is not saved, so a video that never began leaves
    // earlier progress alone.
    const qint64 positionMs = (ended ? durationUs_ : positionUs_) / 1000;
    if (positionMs <= 0) return;
    QJsonObject args = titleArgs();
    args.insert("positionMs", positionMs);
    args.insert("durationMs", durationUs_ / 1000);
    args.insert("episodeLabel", episodeLabel());
    env_.core.send(names::cmd::progress_save, args);
}

bool PlaybackSession::warningsShown() const {
    // 120'000'000 µs is two minutes, so an unknown length, which is 0, shows no warnings either.
    return durationUs_ >= 120'000'000 && !route_->videoId.startsWith("cloud:") && !error_ &&
           settingBool("contentWarnings", true);
}

QJsonObject PlaybackSession::titleMeta() const {
    return route_->meta.json();
}

QJsonObject PlaybackSession::titleArgs() const {
    return {{"meta", route_->meta.json()}, {"videoId", route_->videoId}};
}

QJsonValue PlaybackSession::episodeLabel() const {
    // A film has no label and sends a JSON null instead of an empty text.
    return route_->episodeLabel.isEmpty() ? QJsonValue() : QJsonValue(route_->episodeLabel);
}

void PlaybackSession::onError(const QString& error) {
    // A set status_ means that another source or the next episode is already on its way, so the
    // old stream's failure no longer matters.
    if (!open_ || status_) return;
    // The player reports a failure only when the stream is over: once it had begun (the server
    // went away, the connection dropped), nothing more comes and no other source is asked.
    if (positionUs_ != 0 || durationUs_ != 0) {
        if (error_ || ended_) return;
        error_ = QString::fromUtf8(kStreamLost);
        notifyAll();
        return;
    }
    // Three failures each bring another source: the list grows from 0 to 3. The fourth finds 3
    // entries and shows the error, so at most four addresses are tried.
    if (failedUrls_.size() >= 3) {
        error_ = friendlyError(error);
        notifyAll();
        return;
    }
    failedUrls_.push_back(url_);
    status_ = cachedLink_ ? QString::fromUtf8("Getting a fresh link…")
                          : QString::fromUtf8("That source didn't play. Trying another…");
    notifyAll();
    // All failed addresses go along with the request, not just the last one.
    BestStreamRequest request{route_->meta.json(), route_->videoId, route_->runtimeMinutes,
                              bingeGroup_,         failedUrls_,     true};
    auto alive = alive_;
    auto stop = env_.bestStream(request, [this, alive, error](const QJsonObject& answer) {
        if (!*alive || !open_) return;
        // Cleared before openMedia(), because onError() would otherwise ignore a failure of the
        // new address.
        status_.reset();
        stopFallback_ = nullptr;
        if (answer.value("ok").toBool()) {
            url_ = answer.value("url").toString();
            // Emptied first, so the new source isn't sent headers meant for the old one.
            headers_.clear();
            const QJsonObject headers = answer.value("headers").toObject();
            for (auto it = headers.begin(); it != headers.end(); ++it)
                headers_.insert(it.key(), it.value().toString());
            // The title and the group are replaced only if the answer has them; otherwise the
            // former ones stay.
            if (answer.value("title").isString()) streamTitle_ = answer.value("title").toString();
            if (answer.value("bingeGroup").isString())
                bingeGroup_ = answer.value("bingeGroup").toString();
            // The replacement isn't treated as a cached link, so if it fails too the status speaks
            // of trying another source.
            cachedLink_ = false;
            notifyAll();
            overlay_->showNote(QString::fromUtf8(kTryingNext));
            openMedia();
        } else {
            const QString message = answer.value("message").toString();
            // The answer's own message comes first; without one the player's first error is put
            // into friendly words.
            error_ = message.isEmpty() ? friendlyError(error) : message;
            notifyAll();
        }
    });
    // If the answer came during the call, status_ is empty again and there is nothing left to
    // stop.
    if (status_) stopFallback_ = std::move(stop); // not answered yet
}

void PlaybackSession::exit() {
    // The corner is looked at first. A screen that is neither there nor on top does nothing, since
    // pop() would remove somebody else's.
    if (inPip()) {
        env_.nav.closeMini(miniSlot::film);
    } else if (onTop()) {
        env_.nav.pop();
    }
}

bool PlaybackSession::inPip() const {
    return route_ && env_.nav.inMini(miniSlot::film, route_->seq());
}

bool PlaybackSession::onTop() const {
    return route_ && env_.nav.isTop(route_->seq());
}

bool PlaybackSession::isSeries() const {
    // Needs both the type and an id with a colon, in the manner of show:1:2; without them
    // loadExtras() asks for no next episode.
    return route_->meta.type() == QLatin1String("series") && route_->videoId.contains(':');
}

void PlaybackSession::settingsChanged() {
    notifyAll();
    // Before the length is known there is nothing to style; durationChanged() applies the style
    // then.
    if (durationUs_ > 0) applySubtitleStyle();
    tracks_->applyNightMode();
}

void PlaybackSession::applySubtitleStyle() {
    if (!player_) return;
    for (const auto& [name, value] : subtitleOptions(
             [this](const QString& key) { return env_.host.setting(key); }, subtitleLift_))
        player_->setProperty(name, value, nullptr);
}

void PlaybackSession::liftSubtitles(double barPixels, double viewHeight) {
    const double lift = subtitleLift(barPixels, viewHeight);
    // The same lift again sets no player properties. A new one is kept even before the video is
    // loaded, for durationChanged() to apply.
    if (lift == subtitleLift_) return;
    subtitleLift_ = lift;
    if (durationUs_ > 0) applySubtitleStyle();
}

void PlaybackSession::pipChanged() {
    notifyAll();
    if (onTop() && !inPip()) overlay_->poke();
}

// The player's streams.
void PlaybackSession::positionChanged(qint64 us) {
    // The mini window has the video and reports through windowPosition(); the waiting player's
    // position must not overwrite that.
    if (mini_->holds()) return;
    positionUs_ = us;
    notifyPosition();
    // Both compare the position with segments or the end, so they wait for a known length.
    if (durationUs_ > 0) {
        autoSkip();
        upNextCheck();
    }
}

void PlaybackSession::durationChanged(qint64 us) {
    // The step from 0 to a real length is taken as the sign that the video has loaded, and sets
    // off the work below. It can come again if the length drops to 0 in between, which is why
    // readChapters() keeps a mark of its own.
    const bool first = durationUs_ == 0 && us > 0;
    // Stored before the calls below: report(), matchRefreshRate() and readChapters() all depend on
    // it.
    durationUs_ = us;
    notifyAll();
    if (!first) return;
    matchRefreshRate();
    readChapters();
    tracks_->readAudioCodec();
    report();
    tracks_->applyRememberedSubtitle();
    applySubtitleStyle();
}

void PlaybackSession::bufferChanged(qint64 us) {
    // Kept up to date during a pause as well, so playingChanged() can show the extent reached.
    bufferUs_ = us;
    if (pausedByViewer_) return;
    shownBufferUs_ = us;
    notifier_.refresh(bufferGroup_);
}

void PlaybackSession::playingChanged(bool playing) {
    if (mini_->holds()) return;
    playing_ = playing;
    // Follows any pause the player reports, so one made by openPicker() or playNext() holds the
    // seek bar's buffer still too.
    pausedByViewer_ = !playing;
    shownBufferUs_ = bufferUs_;
    overlay_->playingChanged(playing);
    notifyAll();
    report();
}

void PlaybackSession::bufferingChanged(bool buffering) {
    buffering_ = buffering;
    notifyAll();
}

void PlaybackSession::volumeChanged(double volume) {
    tracks_->playerVolume(volume);
    notifyAll();
}

void PlaybackSession::tracksChanged(const QList<Track>&) {
    notifyAll();
    // Tried here as well as at the first length, since the tracks can arrive after it.
    tracks_->applyRememberedSubtitle();
}

void PlaybackSession::currentTrackChanged() {
    notifyAll();
    tracks_->readAudioCodec();
}

bool PlaybackSession::isPlaceholder() const {
    return vt::player::isPlaceholder(durationUs_, route_->runtimeMinutes);
}

void PlaybackSession::soundMissing() {
    if (std::exchange(soundMissingSaid_, true)) return;
    overlay_->showNote(QString::fromUtf8(kNoSound));
}

void PlaybackSession::openPicker() {
    overlay_->setDialogOpen(true);
    // Read before the pause, which changes playing_.
    resumeAfterPicker_ = playing_;
    if (MediaPlayer* m = media()) m->pause();
}

void PlaybackSession::pickerClosed(bool chosen) {
    overlay_->setDialogOpen(false);
    // Taken and cleared at once, so it can't resume the video after a later picker. When something
    // was chosen the video stays paused.
    const bool resume = std::exchange(resumeAfterPicker_, false);
    if (chosen) return;
    if (MediaPlayer* m = media(); m && resume) m->play();
    overlay_->poke();
}

void PlaybackSession::completed() {
    // playNext() sets ended_ too, so an end reported while it is at work starts nothing twice.
    if (ended_) return;
    ended_ = true;
    // Checked before the save, so a notice clip isn't recorded as a watched video.
    if (isPlaceholder()) {
        error_ = QStringLiteral("The source sent a short notice clip instead of the video");
        notifyAll();
        return;
    }
    save(true);
    // In the corner the end closes the small window and no next episode starts, even if one is
    // known.
    if (inPip()) {
        env_.nav.closeMini(miniSlot::film);
    } else if (next_ && !upNextCancelled_ && settingBool("upNext", true)) {
        playNext();
    } else {
        exit();
    }
}

// The mini window's reports.
void PlaybackSession::windowPosition(qint64 ms) {
    // Unlike positionChanged(), this neither skips segments nor opens up next.
    positionUs_ = ms * 1000;
    notifyPosition();
}

void PlaybackSession::windowPlaying(bool playing) {
    // Repeated reports of the same state are dropped, so the core hears only of changes.
    if (playing == playing_) return;
    playing_ = playing;
    notifyAll();
    report();
}

void PlaybackSession::windowStopped() {
    playing_ = false;
    notifyAll();
}

void PlaybackSession::windowEnded() {
    // Set so that close() doesn't save a partial position after the full one saved here.
    ended_ = true;
    save(true);
}

bool PlaybackSession::offersNext() const {
    return next_ && !upNextCancelled_ && settingBool("upNext", true);
}

void PlaybackSession::reportTick() {
    // While paused nothing is sent every ten seconds; playingChanged() has reported the pause
    // already.
    if (!open_ || !playing_) return;
    save();
    report();
}

// The extras: segments, the next episode, the add-ons' subtitles, one after another.
void PlaybackSession::loadExtras() {
    if (route_->videoId.startsWith("cloud:")) {
        // Cloud files ask the core for nothing, but the track choices still get their answer: an
        // empty list.
        tracks_->subtitlesListed(QJsonArray());
        return;
    }
    auto alive = alive_;
    env_.core.call(names::cmd::skip_segments, {{"videoId", route_->videoId}},
                   [this, alive](tl::expected<QJsonValue, QString> reply) {
                       if (!*alive || !open_) return;
                       // A failed reply adds no segments and the chain goes on, so one missing
                       // extra doesn't hold back the others.
                       if (reply) segments_.append(coreSegments(*reply));
                       notifyAll();
                       if (!isSeries()) {
                           extrasSubtitles();
                           return;
                       }
                       env_.core.call(names::cmd::episodes_next,
                                      {{"metaId", route_->meta.id()}, {"videoId", route_->videoId}},
                                      [this, alive](tl::expected<QJsonValue, QString> next) {
                                          if (!*alive || !open_) return;
                                          // Without an object next_ stays empty, and up next never
                                          // opens.
                                          if (next && next->isObject()) next_ = next->toObject();
                                          notifyAll();
                                          extrasSubtitles();
                                      });
                   });
}

void PlaybackSession::extrasSubtitles() {
    auto alive = alive_;
    env_.core.call(names::cmd::subtitles_list,
                   {{"meta", route_->meta.json()}, {"videoId", route_->videoId}},
                   [this, alive](tl::expected<QJsonValue, QString> list) {
                       if (!*alive || !open_) return;
                       // A failure is passed on as an empty list, so the track choices hear the
                       // outcome either way.
                       tracks_->subtitlesListed(list ? list->toArray() : QJsonArray());
                   });
}

void PlaybackSession::onMedia(const QJsonValue& value) {
    const QJsonObject event = value.toObject();
    const QString button = event.value("button").toString();
    // The desktop's controls asked for a place in the title.
    if (button == QLatin1String("seek")) {
        // A known length also gives the clamp a valid range. In a video of 5'400'000 ms a request
        // for 6'000'000 goes to the end, and a negative one to the start.
        if (player_ && durationUs_ > 0 && !mini_->holds())
            overlay_->seekTo(
                std::clamp<qint64>(event.value("positionMs").toInteger(), 0, durationUs_ / 1000));
        return;
    }
    for (const auto& [name, command] : kMediaButtons) {
        if (button == QLatin1String(name)) {
            env_.host.runRemote(command, QStringLiteral("media"));
            return;
        }
    }
}

QString PlaybackSession::loadingText() const {
    // The search for a source says more than the torrent's line, so it comes first.
    if (status_) return *status_;
    return torrentStatus_.value_or(QString());
}

QString PlaybackSession::rememberedTitle() const {
    // The title's id, not the video's: the episodes of a series share one.
    return route_ ? route_->meta.id() : QString();
}
void PlaybackSession::pokeControls() {
    overlay_->poke();
}
void PlaybackSession::menuChosen() {
    overlay_->setDialogOpen(false);
}
void PlaybackSession::showNote(const QString& text, bool busy) {
    overlay_->showNote(text, busy);
}

qint64 PlaybackSession::settingInt(const QString& key, qint64 fallback) const {
    const QJsonValue v = env_.host.setting(key);
    // Anything but a number gives the fallback, and a fraction is cut off: 9.7 becomes 9.
    return v.isDouble() ? static_cast<qint64>(v.toDouble()) : fallback;
}

} // namespace vt::player
