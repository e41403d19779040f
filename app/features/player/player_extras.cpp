// The session's extras: up next, skip segments and chapters, subtitles, audio and night mode,
// delays, the torrent line, refresh-rate matching and the control slots it acts on.
#include "player_session.h"

#include "routes.h"
#include "title.h"

#include <algorithm>

namespace vt::player {

// A best-stream answer that may still be on its way; waiters run once it is in.
struct PlayerSession::PendingStart {
    std::optional<QJsonObject> answer;
    std::vector<std::function<void(const QJsonObject&)>> waiters;
    // Runs fn inside this very call when the answer is already in, otherwise keeps it for arrive.
    // A caller must therefore have its own state in order before calling, as playNext does with
    // startingNext_ and ended_.
    void then(std::function<void(const QJsonObject&)> fn) {
        if (answer)
            fn(*answer);
        else
            waiters.push_back(std::move(fn));
    }
    void arrive(const QJsonObject& value) {
        answer = value;
        // The list is emptied before the waiters run. A waiter that calls then() finds the answer
        // set and runs directly, so the list being walked can't change.
        for (auto& fn : std::exchange(waiters, {}))
            fn(value);
    }
};

// Up next.

void PlayerSession::upNextCheck() {
    // The card opens once: an open card, an earlier cancel, the corner or a missing next episode
    // ends the check here.
    if (inPip() || upNextOpen_ || upNextCancelled_ || !next_) return;
    // The duration is in microseconds, so 300'000'000 is five minutes. A video of that length or
    // shorter, or one whose duration isn't known yet, gets no card.
    if (!settingBool("upNext", true) || durationUs_ <= 300'000'000) return;
    const qint64 durationMs = durationUs_ / 1000;
    // Without a credits segment the card is due 30 s before the end: a 2,400 s video gives
    // 2,370,000 ms. The first credits segment in the list replaces that with its own start.
    qint64 creditsMs = durationMs - 30'000;
    for (const Segment& s : segments_) {
        if (s.type == QLatin1String("credits")) {
            creditsMs = s.startMs;
            break;
        }
    }
    const qint64 positionMs = positionUs_ / 1000;
    if (positionMs >= creditsMs && positionMs < durationMs) openUpNext();
}

// Needs next_ to be set, since it is read unchecked below. The callback holds the shared pending
// and not the session, so the answer has a place to land even when the session is gone by then.
std::shared_ptr<PlayerSession::PendingStart> PlayerSession::askNextStart() {
    auto pending = std::make_shared<PendingStart>();
    BestStreamRequest request{route_->meta.json(),
                              next_->value("id").toString(),
                              route_->runtimeMinutes,
                              bingeGroup_,
                              {},
                              false};
    env_.bestStream(request, [pending](const QJsonObject& answer) { pending->arrive(answer); });
    return pending;
}

void PlayerSession::openUpNext() {
    if (!next_) return;
    upNextOpen_ = true;
    countdown_ = static_cast<int>(settingInt("upNextSeconds", 10));
    emit changed();
    // The stream is asked for as the card opens, so the lookup runs during the countdown. playNext
    // then waits on this same pending instead of asking a second time.
    nextStart_ = askNextStart();
    stopTimer(upNextTimer_);
    upNextTimer_ = env_.clock.startTimer(1000, true, [this] { upNextTick(); });
}

void PlayerSession::upNextTick() {
    if (!open_ || !upNextOpen_) {
        stopTimer(upNextTimer_);
        return;
    }
    // A pause holds the countdown: the timer goes on ticking, but the number stays where it is
    // until playback resumes.
    if (!playing_) return;
    --countdown_;
    emit changed();
    // With the setting at 10, the tenth tick while playing brings this to 0 and starts the
    // episode. Testing for less than 1 also covers a setting of 0, which goes to -1 on the first
    // tick.
    if (countdown_ < 1) {
        stopTimer(upNextTimer_);
        playNext();
    }
}

void PlayerSession::cancelUpNext() {
    stopTimer(upNextTimer_);
    upNextOpen_ = false;
    // The position is still past the start of the credits, so without this flag the next
    // upNextCheck would open the card again.
    upNextCancelled_ = true;
    emit changed();
    // Taken out of the member so that a playNext after the cancel asks for a fresh answer. The
    // local pointer keeps the old one for the step below.
    auto pending = std::exchange(nextStart_, nullptr);
    if (!pending) return;
    // The callback can run after this session is destroyed. It holds its own copy of the alive
    // flag and must test that before it touches a member; the other callbacks here follow the same
    // rule.
    auto alive = alive_;
    pending->then([this, alive](const QJsonObject& answer) {
        if (!*alive || !open_) return;
        // The lookup for the next episode may have come back with a torrent address. Now that it
        // won't be played, the core is told to keep only the one this session plays.
        if (answer.value("ok").toBool() && answer.value("url").toString().contains("/torrents/"))
            env_.core.send("torrent.keepOnly", {{"url", url_}});
    });
}

void PlayerSession::playNext() {
    // A second press, or the countdown running out while the answer is awaited, must not start the
    // episode twice. finishPlayNext clears the flag when it gives the start up.
    if (!next_ || startingNext_) return;
    startingNext_ = true;
    stopTimer(upNextTimer_);
    // Saves before ended_ is set, and not at all when playback had already ended.
    if (!ended_) save(true);
    ended_ = true;
    status_ = "Starting " + Video(*next_).label() + QString::fromUtf8("…");
    emit changed();
    if (player_) player_->pause();
    // Uses the lookup the card began, or asks now when playNext came without a card. If the answer
    // is already in, finishPlayNext runs before this method returns.
    auto pending = nextStart_ ? nextStart_ : askNextStart();
    auto alive = alive_;
    pending->then([this, alive](const QJsonObject& answer) {
        if (*alive && open_) finishPlayNext(answer);
    });
}

void PlayerSession::finishPlayNext(const QJsonObject& answer) {
    // The user may have left the player while the answer was awaited, and replacing the top route
    // would then throw away another screen. The answer is dropped, and with nextStart_ cleared a
    // later playNext asks again.
    if (!env_.host.onTop(route_)) {
        startingNext_ = false;
        nextStart_.reset();
        status_.reset();
        emit changed();
        return;
    }
    const Video video(*next_);
    if (answer.value("ok").toBool()) {
        handedOff_ = true;
        auto* next = new PlayerRoute;
        // The title and its runtime carry over from this route, while address, stream title,
        // headers, binge group and cached flag come from the answer.
        next->meta = route_->meta;
        next->videoId = video.id();
        next->episodeLabel = video.label();
        next->url = answer.value("url").toString();
        next->title = answer.value("title").toString();
        const QJsonObject headers = answer.value("headers").toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            next->headers.insert(it.key(), it.value().toString());
        next->bingeGroup = answer.value("bingeGroup").toString();
        next->cached = answer.value("cached").toBool();
        next->runtimeMinutes = route_->runtimeMinutes;
        next->restoreFullscreen = startedFullscreen();
        next->external = QStringLiteral("");
        env_.host.replaceTop(next);
    } else {
        env_.core.send("torrent.keepOnly", {{"url", ""}});
        // Without a usable answer the stream list for the same episode takes the player's place,
        // so the user can pick one there.
        env_.host.replaceTop(
            new StreamsRoute(route_->meta, video.id(), video.label(), {}, route_->runtimeMinutes));
    }
}

// Segments and chapters.

std::optional<Segment> PlayerSession::activeSegment() const {
    // With the setting "off" no segment is ever active, which turns off the skip button and
    // automatic skipping together, as both ask here.
    if (settingText("skipIntro", "button") == QLatin1String("off")) return std::nullopt;
    const qint64 positionMs = positionUs_ / 1000;
    // Where segments overlap, the one earlier in the list wins.
    auto it = std::find_if(segments_.begin(), segments_.end(),
                           [positionMs](const Segment& s) { return s.contains(positionMs); });
    if (it == segments_.end()) return std::nullopt;
    // With a next episode and up next turned on, the credits belong to the up-next card, so they
    // offer no skip of their own.
    if (it->type == QLatin1String("credits") && next_ && settingBool("upNext", true))
        return std::nullopt;
    return *it;
}

bool PlayerSession::skipShowing() const {
    if (error_) return false;
    // While the card is open the skip slot means "play next", so it follows next_ and not the
    // segments. activate makes the same choice for "skip"; the two must stay in step.
    if (upNextOpen_) return next_.has_value();
    return activeSegment().has_value();
}

void PlayerSession::autoSkip() {
    if (settingText("skipIntro", "button") != QLatin1String("auto")) return;
    const std::optional<Segment> active = activeSegment();
    // A segment is skipped automatically once. If an intro from 60 s to 90 s was skipped and the
    // user seeks back to 70 s, it plays, with the skip button still offered. Credits are left to
    // the user.
    if (!active || active->type == QLatin1String("credits") || autoSkipped_.contains(*active))
        return;
    // Recorded before the seek: positionUs_ can still hold the old position at the next call,
    // which would otherwise seek again.
    autoSkipped_.push_back(*active);
    skip(*active);
}

void PlayerSession::skip(const Segment& segment) {
    if (player_) player_->seek(segment.endMs);
    showControls();
}

void PlayerSession::readChapters() {
    if (chaptersRead_ || !player_) return;
    // Set before the player answers, so repeated calls send one request. A failed read leaves it
    // set and isn't tried again from here.
    chaptersRead_ = true;
    auto alive = alive_;
    player_->property("chapter-list/count", [this, alive](tl::expected<QString, QString> count) {
        if (!*alive || !open_ || !count) return;
        // Text that is no number gives 0, and chaptersRead then gets an empty list. The cap limits
        // how many round trips a file with very many chapters can cause.
        const int n = std::min(count->toInt(), kMaxChapters);
        readChapter(0, n, std::make_shared<QList<ChapterRead>>());
    });
}

void PlayerSession::readChapter(int index, int count, std::shared_ptr<QList<ChapterRead>> read) {
    if (!open_ || !player_) return;
    // The chapters are read one after another, each reply starting the next request, and all steps
    // append to the one shared list. With a count of 3, indexes 0 to 2 are read and the call with
    // 3 hands the list on.
    if (index >= count) {
        chaptersRead(*read);
        return;
    }
    const QString base = "chapter-list/" + QString::number(index);
    auto alive = alive_;
    player_->property(base + "/time", [=, this](tl::expected<QString, QString> time) {
        // A failed reply ends the chain without calling chaptersRead, so a list cut short by an
        // error isn't used.
        if (!*alive || !open_ || !time || !player_) return;
        player_->property(base + "/title", [=, this](tl::expected<QString, QString> title) {
            if (!*alive || !open_ || !title) return;
            bool number = false;
            const double seconds = time->toDouble(&number);
            // A time that can't be parsed loses just that chapter; the reading goes on with the
            // next index.
            if (number) read->push_back({seconds, *title});
            readChapter(index + 1, count, read);
        });
    });
}

void PlayerSession::chaptersRead(const QList<ChapterRead>& read) {
    // A single chapter leaves nothing to choose between, so chapters_ stays as it was. Segments
    // are still looked for in whatever was read.
    if (read.size() >= 2) chapters_ = chapterList(read);
    for (const Segment& found : chapterSegments(read, durationUs_ / 1000)) {
        // Segments already known win over those guessed from chapters. The test also sees what
        // this loop has just added, so of two found segments with the same type only the first is
        // kept.
        const bool taken = std::any_of(segments_.begin(), segments_.end(),
                                       [&](const Segment& s) { return s.type == found.type; });
        if (!taken) segments_.push_back(found);
    }
    emit changed();
}

// Subtitles.

void PlayerSession::applyRememberedSubtitle() {
    // Duration, subtitle list and player become ready in no fixed order. A call that comes too
    // early returns without marking anything, so a later one can still do the work.
    if (rememberedApplied_ ||
        settingText("subtitleStart", "remember") != QLatin1String("remember") || durationUs_ <= 0 ||
        !subtitlesLoaded_ || !player_)
        return;
    // mpv may report the duration before the track list; with no track known yet, this runs
    // again when the list comes.
    const QList<Track> tracks = player_->tracks();
    if (tracks.isEmpty()) return;
    QList<Track> candidates;
    for (const Track& t : tracks) {
        // The "auto" and "no" entries are choices and not real tracks. The add-on file already
        // loaded is left out too, as it isn't one of the video's own tracks.
        if (t.type != QLatin1String("sub") || t.id == QLatin1String("auto") ||
            t.id == QLatin1String("no"))
            continue;
        if (addonSubtitleUrl_ && t.external && t.externalFilename == *addonSubtitleUrl_) continue;
        candidates.push_back(t);
    }
    // Set only now that tracks are known, and before the core replies, so a second call can't ask
    // again and undo what the user picks meanwhile.
    rememberedApplied_ = true;
    auto alive = alive_;
    env_.core.call("subtitles.choice", {{"metaId", route_->meta.id()}},
                   [this, alive, candidates](tl::expected<QJsonValue, QString> choice) {
                       if (!*alive || !open_ || !choice || !choice->isString()) return;
                       const QString language = choice->toString();
                       if (language.isEmpty()) return;
                       // The video's own tracks come first; add-on subtitles are tried only when
                       // none of them has the remembered language.
                       for (const Track& t : candidates) {
                           if (sameLanguage(language, t.lang)) {
                               if (player_) player_->selectSubtitle({t.id, {}, {}, {}});
                               return;
                           }
                       }
                       pickedRemembered(language);
                   });
}

void PlayerSession::pickedRemembered(const QString& language) {
    for (const QJsonValue& entry : addonSubtitles_) {
        if (sameLanguage(language, entry.toObject().value("lang").toString())) {
            // Passes false because the language came from the stored choice and needn't be written
            // back. When no entry matches, the subtitles stay as they are.
            pickAddonSubtitle(entry.toObject(), false);
            return;
        }
    }
}

void PlayerSession::pickAddonSubtitle(const QJsonObject& entry, bool remember) {
    if (!player_) return;
    const QString url = entry.value("url").toString();
    addonSubtitleUrl_ = url;
    // mpv keeps sub-speed when the track changes, so a correction made for another file would
    // distort the timing of this one.
    player_->setProperty("sub-speed", "1", nullptr);
    const QString lang = entry.value("lang").toString();
    // The track id is left empty and the address filled in, the reverse of choosing one of the
    // video's own tracks. The last value joins language and add-on, as in "English · Some add-on".
    player_->selectSubtitle({{},
                             url,
                             lang,
                             entry.value("language").toString() + QString::fromUtf8(" · ") +
                                 entry.value("addon").toString()});
    // What is stored is the language under the title's id, not the file. Episodes share that id,
    // so the choice carries over to the next one.
    if (remember)
        env_.core.send("subtitles.setChoice", {{"metaId", route_->meta.id()}, {"language", lang}});
}

// Audio and night mode.

void PlayerSession::setVolume(double volume) {
    // volume_ keeps the user's level and only the player gets the lifted one, so calling
    // setVolume(volume_) again doesn't apply the boost twice. With a factor of 1.5, a level of 150
    // would give 225 and is sent as 200.
    volume_ = std::clamp(volume, 0.0, 200.0);
    const double lifted = std::clamp(
        volume_ * boostFactor(settingBool("nightMode", false), audioCodec()), 0.0, 200.0);
    if (player_) player_->setVolume(lifted);
    emit changed();
}

void PlayerSession::readAudioCodec() {
    if (durationUs_ <= 0 || !player_) return;
    auto alive = alive_;
    player_->property("audio-codec-name", [this, alive](tl::expected<QString, QString> codec) {
        if (!*alive || !open_ || !codec) return;
        const QString lower = codec->toLower();
        if (audioCodec_ == lower) return;
        audioCodec_ = lower;
        // The boost depends on the codec, so the same user level is sent again once the codec is
        // known or has changed.
        setVolume(volume_);
    });
}

void PlayerSession::applyNightMode(std::function<void()> done) {
    const bool night = settingBool("nightMode", false);
    // Nothing to change, or no open session: done still runs, at once, so a caller can wait on it
    // in either case.
    if (nightApplied_ == night || !open_) {
        if (done) done();
        return;
    }
    // An empty nightApplied_ means the mode was never applied in this session. That first time
    // sets the decoder property alone, without sending the volume again or restarting the audio.
    const bool first = !nightApplied_.has_value();
    nightApplied_ = night;
    if (!first) setVolume(volume_);
    auto alive = alive_;
    player().setProperty("ad-lavc-ac3drc", night ? "1" : "0",
                         [this, alive, first, done](tl::expected<void, QString>) {
                             // When the session is gone by now, done isn't called.
                             if (!*alive) return;
                             if (!first && durationUs_ > 0) restartAudio();
                             if (done) done();
                         });
}

// The decoder takes the new compression only when the track starts again.
void PlayerSession::restartAudio() {
    if (!open_ || !player_) return;
    auto alive = alive_;
    player_->property("aid", [this, alive](tl::expected<QString, QString> aid) {
        // With audio turned off there is nothing to restart, and it must stay off.
        if (!*alive || !open_ || !aid || aid->isEmpty() || *aid == QLatin1String("no") || !player_)
            return;
        const QString id = *aid;
        // The track comes back only in the reply to turning it off, which keeps the order: "2",
        // then "no", then "2" again. Sent without waiting, the two changes could run together and
        // restart nothing.
        player_->setProperty("aid", "no", [this, alive, id](tl::expected<void, QString>) {
            if (*alive && open_ && player_) player_->setProperty("aid", id, nullptr);
        });
    });
}

void PlayerSession::toggleNightMode() {
    // Only the setting is written here; the decoder property follows when applyNightMode next runs
    // and sees the difference.
    env_.host.setSetting("nightMode", !settingBool("nightMode", false));
    showControls();
}

void PlayerSession::setSubDelay(double seconds) {
    // Rounding keeps repeated steps from gathering binary error: 0.1 + 0.2 is 0.30000000000000004
    // as a double.
    subDelay_ = roundTenths(seconds);
    if (player_) player_->setProperty("sub-delay", QString::number(subDelay_), nullptr);
    emit changed();
}

void PlayerSession::setAudioDelay(double seconds) {
    audioDelay_ = roundTenths(seconds);
    if (player_) player_->setProperty("audio-delay", QString::number(audioDelay_), nullptr);
    emit changed();
}

// Torrent statistics and refresh rate.

void PlayerSession::watchTorrent() {
    // The old timer goes first, so calling this again, for instance after the address changed,
    // leaves one timer at most.
    stopTimer(torrentTimer_);
    if (!isTorrent()) return;
    torrentTimer_ = env_.clock.startTimer(1000, true, [this] {
        if (!open_) return;
        // The line shows only while buffering. The core isn't asked during smooth playback, and
        // the first tick after buffering ends removes the line.
        if (!buffering_) {
            if (torrentStatus_) {
                torrentStatus_.reset();
                emit changed();
            }
            return;
        }
        auto alive = alive_;
        env_.core.call("torrent.stats", {{"url", url_}},
                       [this, alive](tl::expected<QJsonValue, QString> stats) {
                           if (!*alive || !open_ || !stats) return;
                           if (auto line = torrentLine(*stats)) {
                               // A reply without a usable line leaves the previous one standing.
                               // One that arrives just after buffering ended is cleared by the
                               // next tick.
                               torrentStatus_ = line;
                               emit changed();
                           }
                       });
    });
}

void PlayerSession::matchRefreshRate() {
    if (!settingBool("matchRefreshRate", false) || isPlaceholder() || !player_) return;
    auto alive = alive_;
    auto ask = [this, alive](double fps) {
        // Both ways of finding the rate end here, so this one test drops a closed session and a
        // rate of 0.
        if (!*alive || !open_ || fps <= 0) return;
        env_.core.call("display.matchRate", {{"fps", fps}},
                       [](tl::expected<QJsonValue, QString>) {});
    };
    player_->property("container-fps", [this, alive, ask](tl::expected<QString, QString> fps) {
        if (!*alive || !open_) return;
        bool number = false;
        const double rate = fps ? fps->toDouble(&number) : 0;
        // A container value such as "23.976" is used directly. An error, unreadable text or 0
        // falls through to the rate mpv estimates from the frames, and if that fails too, ask gets
        // 0 and does nothing.
        if (number && rate > 0) {
            ask(rate);
            return;
        }
        if (!player_) return;
        player_->property("estimated-vf-fps", [ask](tl::expected<QString, QString> estimated) {
            bool ok = false;
            const double rate = estimated ? estimated->toDouble(&ok) : 0;
            ask(ok ? rate : 0);
        });
    });
}

// Control slots.

bool PlayerSession::activate(const QString& slot) {
    if (slot == QLatin1String("back")) {
        exit();
    } else if (slot == QLatin1String("seek") || slot == QLatin1String("play")) {
        togglePlay();
    } else if (slot == QLatin1String("rewind")) {
        seekBy(-10);
    } else if (slot == QLatin1String("forward")) {
        seekBy(10);
    } else if (slot == QLatin1String("mute")) {
        toggleMute();
    } else if (slot == QLatin1String("audio") || slot == QLatin1String("subtitles") ||
               slot == QLatin1String("speed") || slot == QLatin1String("chapters")) {
        emit menuRequested(slot);
    } else if (slot == QLatin1String("sync")) {
        emit timingRequested();
    } else if (slot == QLatin1String("night")) {
        toggleNightMode();
    } else if (slot == QLatin1String("info")) {
        toggleInfo();
    } else if (slot == QLatin1String("fullscreen")) {
        toggleFullscreen();
    } else if (slot == QLatin1String("skip")) {
        if (upNextOpen_) {
            playNext();
        } else if (auto active = activeSegment()) {
            skip(*active);
            // The jump takes the position out of the segment and the skip button goes away, so the
            // selection moves to a slot that stays.
            select(QStringLiteral("play"));
        }
    } else {
        // An unknown slot is the one case that reports false; a "skip" with nothing to skip still
        // counts as handled.
        return false;
    }
    return true;
}

} // namespace vt::player
