/*
 * Runs one playback from the first property set to the final release. start() subscribes to the
 * remote and the "media" event and enters a chain: configure() sets one property after another,
 * then night mode, then startPlayback() opens the address. From there the player's callbacks drive
 * everything: they store position, duration and state in members, emit changed() for the view and
 * trigger follow-up work such as reports and up next. A failure before playback begins leads
 * onError() to ask for another source and enter the chain again at openMedia(). close() undoes it
 * all while position and duration are still held.
 */
#include "player_session.h"

#include "routes.h"

#include <QJsonDocument>
#include <algorithm>

namespace vt::player {

using vt::input::RemoteCommand;

namespace {

// The properties set before every open, in this order.
QList<std::pair<QString, QString>> configuration(const QString& alang) {
    // "sid" and "sub-auto" keep mpv from choosing a subtitle itself, since the session applies the
    // remembered one later. "volume-max" lets the volume go above 100.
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

// The stream's address, headers, title and group are copied because a fallback replaces them; the
// title's metadata and video id are still read through route_.
PlayerSession::PlayerSession(PlayerEnv env, PlayerRoute* route, QObject* parent)
    : QObject(parent), env_(std::move(env)), route_(route) {
    url_ = route->url;
    headers_ = route->headers;
    streamTitle_ = route->title;
    bingeGroup_ = route->bingeGroup;
    cachedLink_ = route->cached;
    // Without a value the override stays empty and startPlayback() asks the host for the resume
    // position. A value of 0 still counts as an override and starts at the beginning.
    if (route->startMs.isValid() && !route->startMs.isNull())
        startOverride_ = route->startMs.toLongLong();
    if (route->restoreFullscreen.isValid() && !route->restoreFullscreen.isNull())
        startedFullscreen_ = route->restoreFullscreen.toBool();
    info_ = settingBool("streamInfo", false);
}

// close() runs while the members still exist. Pending callbacks hold their own copy of the alive_
// pointer, so they can read false after the session is gone; they must test it before touching a
// member.
PlayerSession::~PlayerSession() {
    close();
    *alive_ = false;
}

MediaPlayer& PlayerSession::player() {
    if (!player_) {
        player_ = env_.makePlayer();
        // The listener is set before playerChanged() lets the view see the player, and before a
        // caller can open anything on it.
        player_->setListener(this);
        emit playerChanged();
    }
    return *player_;
}

QObject* PlayerSession::playerObject() const {
    return player_ ? player_->surfaceSource() : nullptr;
}

void PlayerSession::start() {
    if (started_) return;
    started_ = open_ = true;
    // Called for its side effect: it records the window's state before playback can change it,
    // unless the route already supplied one. close() restores that state.
    startedFullscreen();
    remoteHandler_ = env_.host.addRemoteHandler([this](RemoteCommand c) { return onRemote(c); });
    openMedia();
    // The player's streams reach the listener; a core event stays subscribed for the bridge's
    // life, so it checks that this session is still open.
    auto alive = alive_;
    env_.core.on("media", [this, alive](const QJsonValue& value) {
        if (*alive && open_) onMedia(value);
    });
    reportTimer_ = env_.clock.startTimer(10'000, true, [this] { reportTick(); });
    showControls();
    loadExtras();
    watchInfo();
}

// Does nothing before start() or on a second call. open_ is cleared first, so a callback set off
// by a step below finds the session closed and returns.
void PlayerSession::close() {
    if (!open_) return;
    open_ = false;
    // Left while another source is being found: that search ends too.
    if (auto stop = std::exchange(stopFallback_, nullptr)) stop();
    env_.host.removeRemoteHandler(remoteHandler_);
    if (windowToken_) env_.core.send("pipwin.close", {{"reason", "closed"}});
    // A completed video was already handled by completed(), which saves the full length as the
    // position; saving here would replace that with the last reported position.
    if (!ended_ && positionUs_ > 0) save();
    env_.core.send("playback.stop",
                   {{"positionMs", positionUs_ / 1000}, {"durationMs", durationUs_ / 1000}});
    stopTimer(reportTimer_);
    stopTimer(upNextTimer_);
    stopTimer(pauseTimer_);
    // Detached before the player is destroyed, so its teardown can't call back into the session.
    // playerChanged() then makes the view read a null source.
    if (player_) player_->setListener(nullptr);
    player_.reset();
    emit playerChanged();
    stopTimer(torrentTimer_);
    stopTimer(hideTimer_);
    stopTimer(noteTimer_);
    stopTimer(spaceTimer_);
    stopTimer(reportSoon_);
    stopTimer(infoTimer_);
    if (!handedOff_) env_.core.send("torrent.keepOnly", {{"url", ""}});
    // After a handoff, full screen and the display rate are left as they are.
    if (!handedOff_) {
        const bool restore = startedFullscreen();
        if (env_.host.fullscreen() != restore) env_.host.setFullscreen(restore);
        env_.core.send("display.restoreRate", {});
    }
}

// An id of 0 means no timer is running. Taking the id by reference and zeroing it makes repeated
// calls harmless.
void PlayerSession::stopTimer(int& id) {
    if (id) env_.clock.cancelTimer(id);
    id = 0;
}

bool PlayerSession::startedFullscreen() {
    if (!startedFullscreen_) startedFullscreen_ = env_.host.fullscreen();
    return *startedFullscreen_;
}

void PlayerSession::showControls() {
    poke();
}

// Opening: the configuration, night mode, then the media.
void PlayerSession::openMedia() {
    env_.core.send("torrent.keepOnly", {{"url", url_}});
    configure(0);
}

// Each answer starts the next step, so the properties are set strictly in order. With six
// properties, steps 0 to 5 set one each and step 6 equals the size and goes on to night mode. The
// result of a set is ignored: a refused property doesn't keep the video from opening.
void PlayerSession::configure(int step) {
    if (!open_) return;
    const auto properties = configuration(alangFor(settingText("audioLanguage", "eng")));
    if (step == properties.size()) {
        applyNightMode([this] { startPlayback(); });
        return;
    }
    auto alive = alive_;
    player().setProperty(properties[step].first, properties[step].second,
                         [this, alive, step](tl::expected<void, QString>) {
                             if (*alive) configure(step + 1);
                         });
}

void PlayerSession::startPlayback() {
    if (!open_) return;
    watchTorrent();
    std::optional<qint64> startAt = startOverride_;
    if (!startAt) startAt = env_.host.resumeMs(route_->videoId);
    // The override serves one open only; a later one, such as after a fallback, asks the host for
    // the position.
    startOverride_.reset();
    // An unusable address takes the same path as a failed open, so another source is tried for it
    // too.
    if (!playableAddress(url_)) {
        onError(QStringLiteral("Unrecognized address"));
        return;
    }
    // The open's own result is ignored because failures are handled through the listener's
    // failed().
    player().open(url_, headers_, startAt, [](tl::expected<void, QString>) {});
}

void PlayerSession::report() {
    if (isPlaceholder() || route_->videoId.startsWith("cloud:") || durationUs_ <= 0) return;
    QJsonObject args = titleArgs();
    args.insert("episodeLabel", episodeLabel());
    args.insert("positionMs", positionUs_ / 1000);
    args.insert("durationMs", durationUs_ / 1000);
    args.insert("playing", playing_);
    env_.core.send("playback.update", args);
}

// With ended set, the full duration is stored as the position. Both are cut to whole milliseconds,
// so 999 µs gives 0 and nothing is saved.
void PlayerSession::save(bool ended) {
    if (isPlaceholder() || route_->videoId.startsWith("cloud:")) return;
    const qint64 positionMs = (ended ? durationUs_ : positionUs_) / 1000;
    if (positionMs <= 0) return;
    QJsonObject args = titleArgs();
    args.insert("positionMs", positionMs);
    args.insert("durationMs", durationUs_ / 1000);
    args.insert("episodeLabel", episodeLabel());
    env_.core.send("progress.save", args);
}

bool PlayerSession::warningsShown() const {
    // 120'000'000 µs is two minutes: a shorter video, or one whose duration is still 0, shows no
    // warnings.
    return durationUs_ >= 120'000'000 && !route_->videoId.startsWith("cloud:") && !error_ &&
           settingBool("contentWarnings", true);
}

QJsonObject PlayerSession::titleMeta() const {
    return route_->meta.json();
}

QJsonObject PlayerSession::titleArgs() const {
    return {{"meta", route_->meta.json()}, {"videoId", route_->videoId}};
}

// A missing label is sent as JSON null, not as an empty string.
QJsonValue PlayerSession::episodeLabel() const {
    return route_->episodeLabel.isEmpty() ? QJsonValue() : QJsonValue(route_->episodeLabel);
}

void PlayerSession::onError(const QString& error) {
    // While status_ is set a search for another source is under way, and further errors are
    // dropped so that only one search runs.
    if (!open_ || status_) return;
    // The player reports a failure only when the stream is over: once it had begun (the server
    // went away, the connection dropped), nothing more comes and no other source is asked.
    if (positionUs_ != 0 || durationUs_ != 0) {
        if (error_ || ended_) return;
        error_ = QString::fromUtf8(kStreamLost);
        emit changed();
        return;
    }
    // The first three failures find 0, 1 and 2 addresses here and each start a search; the fourth
    // finds 3 and shows the error.
    if (failedUrls_.size() >= 3) {
        error_ = friendlyError(error);
        emit changed();
        return;
    }
    failedUrls_.push_back(url_);
    status_ = cachedLink_ ? QString::fromUtf8("Getting a fresh link…")
                          : QString::fromUtf8("That source didn't play. Trying another…");
    emit changed();
    BestStreamRequest request{route_->meta.json(), route_->videoId, route_->runtimeMinutes,
                              bingeGroup_,         failedUrls_,     true};
    auto alive = alive_;
    auto stop = env_.bestStream(request, [this, alive, error](const QJsonObject& answer) {
        if (!*alive || !open_) return;
        // Cleared before anything else: onError() ignores failures while it is set, so the source
        // opened below could not report its own. It also tells the code after bestStream() that
        // the answer has already come, when the callback ran at once.
        status_.reset();
        stopFallback_ = nullptr;
        if (answer.value("ok").toBool()) {
            url_ = answer.value("url").toString();
            // The headers are replaced, not merged, so those meant for the failed source aren't
            // sent to the new one. Title and group, in contrast, keep their old values when the
            // answer has none.
            headers_.clear();
            const QJsonObject headers = answer.value("headers").toObject();
            for (auto it = headers.begin(); it != headers.end(); ++it)
                headers_.insert(it.key(), it.value().toString());
            if (answer.value("title").isString()) streamTitle_ = answer.value("title").toString();
            if (answer.value("bingeGroup").isString())
                bingeGroup_ = answer.value("bingeGroup").toString();
            cachedLink_ = false;
            emit changed();
            showNote(QString::fromUtf8(kTryingNext));
            openMedia();
        } else {
            const QString message = answer.value("message").toString();
            error_ = message.isEmpty() ? friendlyError(error) : message;
            emit changed();
        }
    });
    if (status_) stopFallback_ = std::move(stop); // not answered yet
}

void PlayerSession::exit() {
    if (inPip()) {
        env_.host.closePip();
    } else if (env_.host.onTop(route_)) {
        env_.host.pop();
    }
}

bool PlayerSession::inPip() const {
    return env_.host.inPip(route_);
}

bool PlayerSession::isSeries() const {
    return route_->meta.type() == QLatin1String("series") && route_->videoId.contains(':');
}

void PlayerSession::settingsChanged() {
    emit changed();
    // Before the duration is known the style can wait: durationChanged() applies it once the video
    // has loaded.
    if (durationUs_ > 0) applySubtitleStyle();
    applyNightMode();
}

void PlayerSession::applySubtitleStyle() {
    // Tests the pointer instead of calling player(), which would create a player just to style it.
    if (!player_) return;
    for (const auto& [name, value] :
         subtitleOptions([this](const QString& key) { return env_.host.setting(key); }))
        player_->setProperty(name, value, nullptr);
}

void PlayerSession::pipChanged() {
    emit changed();
    if (env_.host.onTop(route_) && !inPip()) showControls();
}

// The player's streams.
void PlayerSession::positionChanged(qint64 us) {
    if (windowToken_) return;
    positionUs_ = us;
    emit changed();
    if (durationUs_ > 0) {
        autoSkip();
        upNextCheck();
    }
}

void PlayerSession::durationChanged(qint64 us) {
    // The first duration above 0 marks the video as loaded and starts the work below once. A later
    // change, say from 60 s to 61 s, only updates the value.
    const bool first = durationUs_ == 0 && us > 0;
    durationUs_ = us;
    emit changed();
    if (!first) return;
    matchRefreshRate();
    readChapters();
    readAudioCodec();
    report();
    // Also called from tracksChanged() and extrasSubtitles(), because the duration, the tracks and
    // the add-ons' list arrive in no fixed order.
    applyRememberedSubtitle();
    applySubtitleStyle();
}

void PlayerSession::bufferChanged(qint64 us) {
    bufferUs_ = us;
    emit changed();
}

void PlayerSession::playingChanged(bool playing) {
    if (windowToken_) return;
    playing_ = playing;
    if (playing) pauseScreen_ = false;
    emit changed();
    report();
    // Stopped before a new one starts, so two pauses in a row don't leave a timer whose id is
    // lost. Resuming within five seconds cancels the pause screen.
    stopTimer(pauseTimer_);
    if (!playing) {
        pauseTimer_ = env_.clock.startTimer(5000, false, [this] {
            pauseTimer_ = 0;
            showPauseScreen();
        });
    }
}

void PlayerSession::bufferingChanged(bool buffering) {
    buffering_ = buffering;
    emit changed();
}

void PlayerSession::volumeChanged(double volume) {
    // Night mode amplifies the player's volume, so the factor is divided out to keep the level the
    // user chose: with a factor of 2, a reported 160 is kept as 80.
    volume_ = volume / boostFactor(settingBool("nightMode", false), audioCodec());
    emit changed();
}

void PlayerSession::tracksChanged(const QList<Track>&) {
    emit changed();
    applyRememberedSubtitle();
}

void PlayerSession::currentTrackChanged() {
    emit changed();
    // Another track can have another codec, which volumeChanged() needs for its factor.
    readAudioCodec();
}

void PlayerSession::completed() {
    if (ended_) return;
    // Set before the steps below, since exit() or closing the mini window can lead to close(),
    // which must not save again.
    ended_ = true;
    if (isPlaceholder()) {
        error_ = QStringLiteral("The source sent a short notice clip instead of the video");
        emit changed();
        return;
    }
    save(true);
    if (inPip()) {
        env_.host.closePip();
    } else if (next_ && !upNextCancelled_ && settingBool("upNext", true)) {
        playNext();
    } else {
        exit();
    }
}

void PlayerSession::reportTick() {
    // Paused playback needs no ticks: playingChanged() has already reported the pause.
    if (!open_ || !playing_) return;
    save();
    report();
}

// The extras: segments, the next episode, the add-ons' subtitles, one after another.
void PlayerSession::loadExtras() {
    if (route_->videoId.startsWith("cloud:")) {
        subtitlesLoaded_ = true;
        return;
    }
    auto alive = alive_;
    env_.core.call("skip.segments", {{"videoId", route_->videoId}},
                   [this, alive](tl::expected<QJsonValue, QString> reply) {
                       if (!*alive || !open_) return;
                       // A failed reply only leaves its own part empty; the chain still goes on to
                       // the next request.
                       if (reply) segments_.append(coreSegments(*reply));
                       emit changed();
                       if (!isSeries()) {
                           extrasSubtitles();
                           return;
                       }
                       env_.core.call("episodes.next",
                                      {{"metaId", route_->meta.id()}, {"videoId", route_->videoId}},
                                      [this, alive](tl::expected<QJsonValue, QString> next) {
                                          if (!*alive || !open_) return;
                                          if (next && next->isObject()) next_ = next->toObject();
                                          emit changed();
                                          extrasSubtitles();
                                      });
                   });
}

void PlayerSession::extrasSubtitles() {
    auto alive = alive_;
    env_.core.call("subtitles.list", {{"meta", route_->meta.json()}, {"videoId", route_->videoId}},
                   [this, alive](tl::expected<QJsonValue, QString> list) {
                       if (!*alive || !open_) return;
                       if (list) addonSubtitles_ = list->toArray();
                       // Set even when the request failed, so that an add-on list that never came
                       // counts as loaded, with no entries.
                       subtitlesLoaded_ = true;
                       applyRememberedSubtitle();
                   });
}

void PlayerSession::onMedia(const QJsonValue& value) {
    const QString button = value.toObject().value("button").toString();
    for (const auto& [name, command] : kMediaButtons) {
        if (button == QLatin1String(name)) {
            env_.host.runRemote(command, QStringLiteral("media"));
            return;
        }
    }
}

QString PlayerSession::loadingText() const {
    // The search for another source takes precedence over the torrent's status.
    if (status_) return *status_;
    return torrentStatus_.value_or(QString());
}

// A setting of another type gives the fallback and is not converted; settingBool() and
// settingInt() follow the same rule.
QString PlayerSession::settingText(const QString& key, const QString& fallback) const {
    const QJsonValue v = env_.host.setting(key);
    return v.isString() ? v.toString() : fallback;
}

bool PlayerSession::settingBool(const QString& key, bool fallback) const {
    const QJsonValue v = env_.host.setting(key);
    return v.isBool() ? v.toBool() : fallback;
}

qint64 PlayerSession::settingInt(const QString& key, qint64 fallback) const {
    const QJsonValue v = env_.host.setting(key);
    // JSON numbers are doubles, so a fraction is cut off: 2.9 becomes 2.
    return v.isDouble() ? static_cast<qint64>(v.toDouble()) : fallback;
}

} // namespace vt::player
