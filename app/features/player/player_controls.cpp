// The session's face: the overlay's visibility and notes, the control row and the navigation
// rows, keys, remote commands and Back, the menus' choices, the stream information panel's
// readings, the pause screen and the automatic subtitle sync.
#include "player_session.h"

#include "routes.h"
#include "subtitle_sync.h"
#include "title.h"

#include <QVariantMap>
#include <algorithm>

namespace vt::player {

using vt::input::RemoteCommand;

// The overlay.

void PlayerSession::poke() {
    // Restarting the countdown on each call means the overlay goes away 3.5 seconds after the last
    // activity, not the first.
    stopTimer(hideTimer_);
    if (!controlsVisible_) {
        controlsVisible_ = true;
        emit changed();
    }
    hideTimer_ = env_.clock.startTimer(3500, false, [this] {
        // A one-shot timer that has fired is spent, so its handle is zeroed before anything else
        // can try to stop it. If playback is paused or a dialog is open at this moment, the
        // overlay stays up and no new timer is armed; it takes another poke() to start the
        // countdown again.
        hideTimer_ = 0;
        if (open_ && playing_ && !dialogOpen_) hideControls();
    });
}

void PlayerSession::hideControls() {
    stopTimer(hideTimer_);
    controlsVisible_ = false;
    // Dropping the selection along with the overlay changes what the remote does: in onRemote(),
    // left and right move between controls only while a slot is selected, and seek otherwise.
    slot_.reset();
    emit changed();
}

// Shows a note over the video, replacing the current one. With stay set no timer is armed, so the
// note remains until something else replaces or clears it, which suits work of unknown length such
// as autoSync(); otherwise it goes after 5 seconds.
void PlayerSession::showNote(const QString& text, bool stay) {
    if (!open_) return;
    note_ = text;
    // The previous note's timer has to be stopped even for a staying note, or it would clear the
    // new text early.
    stopTimer(noteTimer_);
    if (!stay) {
        noteTimer_ = env_.clock.startTimer(5000, false, [this] {
            noteTimer_ = 0;
            if (!open_) return;
            note_.reset();
            emit changed();
        });
    }
    emit changed();
}

// The poke() matters most on closing: the hide timer does nothing while a dialog is open, so
// without a fresh countdown the overlay would stay up afterwards.
void PlayerSession::setDialogOpen(bool open) {
    dialogOpen_ = open;
    emit changed();
    poke();
}

void PlayerSession::select(const QString& slot) {
    slot_ = slot;
    emit changed();
    poke();
}

void PlayerSession::toggleInfo() {
    info_ = !info_;
    emit changed();
    // Must follow the flip of info_, because watchInfo() reads the flag to decide between starting
    // and stopping the polling.
    watchInfo();
    poke();
}

void PlayerSession::toggleFullscreen() {
    env_.host.setFullscreen(!env_.host.fullscreen());
    poke();
}

void PlayerSession::togglePlay() {
    if (player_) player_->toggle();
    poke();
}

void PlayerSession::seekBy(int seconds) {
    // Positions are kept in microseconds while seeking works in milliseconds. The target is held
    // between the start and the end: at 5 s a step of -10 gives 0, and at 95 s of a 100 s video a
    // step of +10 gives 100000 ms.
    qint64 target = std::max<qint64>(0, positionUs_ / 1000 + seconds * 1000LL);
    target = std::min(target, durationUs_ / 1000);
    seekTo(target);
}

void PlayerSession::seekTo(qint64 ms) {
    if (!player_) return;
    player_->seek(ms);
    poke();
    // Each seek pushes the progress report back by 300 ms, so a burst of seeks, such as a held J
    // or L key, ends in one report instead of one per step.
    stopTimer(reportSoon_);
    reportSoon_ = env_.clock.startTimer(300, false, [this] {
        reportSoon_ = 0;
        if (open_) report();
    });
}

void PlayerSession::toggleMute() {
    // Mute is simply volume 0, with no separate flag. The earlier level is not remembered, so
    // unmuting goes to 100.
    setVolume(volume_ > 0 ? 0 : 100);
    poke();
}

// The new rate is stored and announced at once, without waiting for the player's answer. With no
// player it is only stored.
void PlayerSession::setRate(double rate) {
    playbackRate_ = rate;
    emit changed();
    if (!player_) return;
    // The callback may arrive after the session is gone. It holds its own copy of the shared flag
    // and has to test that before touching any member; the same pattern guards the other
    // asynchronous calls here.
    auto alive = alive_;
    player_->setProperty("speed", QString::number(rate),
                         [this, alive](tl::expected<void, QString>) {
                             if (*alive && open_) poke();
                         });
}

// The control row and the navigation rows.

ControlState PlayerSession::controlState() const {
    // One snapshot feeds both controls() and rows(), so the buttons drawn and the slots the arrows
    // can reach are worked out from the same state.
    ControlState s;
    s.playing = playing_;
    s.volume = volume_;
    s.audioChoices = static_cast<int>(trackChoices("audio").size());
    s.hasSubtitles = hasSubtitles();
    s.hasChapters = !chapters_.isEmpty();
    s.delayed = subDelay_ != 0 || audioDelay_ != 0;
    s.nightMode = settingBool("nightMode", false);
    s.info = info_;
    s.fullscreen = env_.host.fullscreen();
    s.skipShowing = skipShowing();
    return s;
}

QList<QStringList> PlayerSession::rows() const {
    return navigationRows(controlState());
}

QVariantList PlayerSession::controls() const {
    QVariantList out;
    for (const Control& c : controlRow(controlState()))
        out.push_back(QVariantMap{{"slot", c.slot}, {"tooltip", c.tooltip}, {"dot", c.dot}});
    return out;
}

void PlayerSession::navigate(RemoteCommand command) {
    // With nothing selected yet, navigation starts from the play button.
    const QString current = slot_.value_or(QStringLiteral("play"));
    if (command == RemoteCommand::select) {
        activate(current);
        poke();
        return;
    }
    // Whatever is not select, up, down or left falls through to "right", so callers must pass only
    // select or a direction. onRemote() filters for that before calling.
    const char* direction = command == RemoteCommand::up     ? "up"
                            : command == RemoteCommand::down ? "down"
                            : command == RemoteCommand::left ? "left"
                                                             : "right";
    // The qualified name is needed: inside the class, plain navigate would find this method and
    // not the free function. The returned move can carry a seek, a new slot, both or neither.
    const Move move = vt::player::navigate(rows(), current, QString::fromLatin1(direction));
    if (move.seekSeconds) seekBy(move.seekSeconds);
    if (move.slot) {
        slot_ = *move.slot;
        emit changed();
    }
    poke();
}

// Keys, remote commands and Back.

bool PlayerSession::key(int key, bool press, bool repeat, bool inControls) {
    // Space outside the controls is the one key whose release matters, because a tap and a hold
    // differ. Auto-repeat presses are swallowed; passing them on would restart the hold timer each
    // time and the hold would never be reached.
    if (key == Qt::Key_Space && !inControls) {
        if (!repeat) press ? spaceDown() : spaceUp();
        return true;
    }
    if (!press) return false;
    const bool arrow =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
    // When the focus is in the controls, the key is left to the focused control by returning
    // false. The poke only keeps the overlay from vanishing during use.
    if (inControls) {
        if (arrow || enter || key == Qt::Key_Space) poke();
        return false;
    }
    if (arrow) {
        onRemote(key == Qt::Key_Up     ? RemoteCommand::up
                 : key == Qt::Key_Down ? RemoteCommand::down
                 : key == Qt::Key_Left ? RemoteCommand::left
                                       : RemoteCommand::right);
        return true;
    }
    if (enter) {
        // A held Enter acts once, while held arrows above repeat, so holding left or right keeps
        // seeking or moving.
        if (!repeat) onRemote(RemoteCommand::select);
        return true;
    }
    if (!shortcut(key, repeat)) return false;
    poke();
    return true;
}

// The shortcut table; false for a key that isn't in it (S and N with nothing to do).
bool PlayerSession::shortcut(int key, bool repeat) {
    // Toggles and one-time actions ignore auto-repeat but still return true, so the held key
    // counts as handled. Seeking, volume and subtitle delay have no such test and go on stepping
    // while the key is down.
    switch (key) {
    case Qt::Key_K:
        if (!repeat) togglePlay();
        return true;
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
        if (!repeat) {
            // If there is no further step in that direction the rate stays as it is, and the key
            // is still consumed.
            if (auto next = speedStep(playbackRate_, key == Qt::Key_BracketLeft ? -1 : 1))
                setRate(*next);
        }
        return true;
    case Qt::Key_S:
        // The up-next card takes precedence over a skippable segment when both are present;
        // onRemote() keeps the same order for select.
        if (upNextShown()) {
            if (!repeat) playNext();
            return true;
        }
        if (auto active = activeSegment()) {
            if (!repeat) skip(*active);
            return true;
        }
        return false;
    case Qt::Key_B:
        if (!repeat) toggleNightMode();
        return true;
    case Qt::Key_I:
        if (!repeat) toggleInfo();
        return true;
    case Qt::Key_N:
        if (!next_) return false;
        if (!repeat) playNext();
        return true;
    case Qt::Key_J:
        seekBy(-30);
        return true;
    case Qt::Key_L:
        seekBy(30);
        return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        setVolume(volume_ + 5);
        return true;
    case Qt::Key_Minus:
        setVolume(volume_ - 5);
        return true;
    case Qt::Key_G:
        setSubDelay(subDelay_ - 0.1);
        return true;
    case Qt::Key_H:
        setSubDelay(subDelay_ + 0.1);
        return true;
    case Qt::Key_F:
        if (!repeat) toggleFullscreen();
        return true;
    case Qt::Key_M:
        if (!repeat) toggleMute();
        return true;
    default:
        return false;
    }
}

void PlayerSession::spaceDown() {
    // Starts telling a tap from a hold: 400 ms with the key down during playback switches to
    // double speed until release. A release before that cancels the timer, and spaceUp() then
    // toggles play.
    stopTimer(spaceTimer_);
    spaceTimer_ = env_.clock.startTimer(400, false, [this] {
        spaceTimer_ = 0;
        // When paused, boosted_ stays false, so even a long press ends as an ordinary play toggle
        // on release.
        if (!open_ || !playing_) return;
        boosted_ = true;
        // Has to be saved before setRate(), which overwrites playbackRate_. Someone watching at
        // 1.5 gets 2.0 while holding and 1.5 again on release.
        rateBeforeBoost_ = playbackRate_;
        setRate(2.0);
    });
}

void PlayerSession::spaceUp() {
    stopTimer(spaceTimer_);
    if (boosted_) {
        boosted_ = false;
        setRate(rateBeforeBoost_);
    } else {
        togglePlay();
    }
}

// Returns whether the command was used. The order of the tests is the logic: play and pause for a
// detached picture first, then the check that this page is in front, then the selected control,
// and last the meaning of each command on the bare video.
bool PlayerSession::onRemote(RemoteCommand command) {
    if (!open_) return false;
    const bool pauseCommand = command == RemoteCommand::playPause ||
                              command == RemoteCommand::play || command == RemoteCommand::pause;
    if (windowToken_ && pauseCommand) {
        // The same message is sent for pausing and for resuming, so a play while already playing,
        // or a pause while already paused, must be dropped here or it would flip the state the
        // wrong way.
        if ((command == RemoteCommand::play && playing_) ||
            (command == RemoteCommand::pause && !playing_))
            return true;
        env_.core.send("pipwin.pause", {});
        return true;
    }
    // Handled ahead of the onTop() test so that play and pause still reach the video while another
    // page is in front. The overlay is not poked for these.
    if (inPip() && pauseCommand) {
        if (player_) {
            if (command == RemoteCommand::playPause) player_->toggle();
            if (command == RemoteCommand::play) player_->play();
            if (command == RemoteCommand::pause) player_->pause();
        }
        return true;
    }
    // From here on the commands belong to whatever is in front; returning false leaves them to it.
    if (!env_.host.onTop(route_) || dialogOpen_) return false;
    const bool arrowOrSelect = command == RemoteCommand::select || vt::input::isDirection(command);
    // With a control selected and the overlay visible, arrows and select drive the control row.
    // Without a selection the same left and right seek by 10 seconds further down.
    if (slot_ && controlsVisible_ && arrowOrSelect) {
        navigate(command);
        return true;
    }
    if (command == RemoteCommand::select && upNextShown()) {
        playNext();
        return true;
    }
    if (command == RemoteCommand::select) {
        if (auto active = activeSegment()) {
            skip(*active);
            return true;
        }
    }
    // Select gets here only when there was neither an up-next card nor a segment to act on. Up,
    // down and menu open the overlay with a starting slot, preferring the skip button while it is
    // showing.
    if (command == RemoteCommand::select || command == RemoteCommand::up ||
        command == RemoteCommand::down || command == RemoteCommand::menu) {
        select(skipShowing() ? QStringLiteral("skip") : QStringLiteral("play"));
        return true;
    }
    switch (command) {
    case RemoteCommand::playPause:
        if (player_) player_->toggle();
        break;
    case RemoteCommand::play:
        if (player_) player_->play();
        break;
    case RemoteCommand::pause:
        if (player_) player_->pause();
        break;
    case RemoteCommand::stop:
        // Leaves without the poke() at the end, as the session is being closed and the overlay
        // should not be woken.
        exit();
        return true;
    case RemoteCommand::fastForward:
    case RemoteCommand::right:
        seekBy(10);
        break;
    case RemoteCommand::rewind:
    case RemoteCommand::left:
        seekBy(-10);
        break;
    case RemoteCommand::next:
        // Next plays the following episode only in a series that has one; otherwise it jumps ahead
        // 30 seconds, mirroring previous, which always goes back 30.
        if (next_ && isSeries()) {
            playNext();
            return true;
        }
        seekBy(30);
        break;
    case RemoteCommand::previous:
        seekBy(-30);
        break;
    case RemoteCommand::volumeDown:
        setVolume(volume_ - 5);
        break;
    case RemoteCommand::volumeUp:
        setVolume(volume_ + 5);
        break;
    case RemoteCommand::mute:
        toggleMute();
        break;
    case RemoteCommand::fullscreen:
        toggleFullscreen();
        break;
    default:
        // Unknown commands are reported as unused and do not bring up the overlay.
        return false;
    }
    poke();
    return true;
}

// Back undoes one layer at a time: first the up-next card, then a selection made during playback,
// then fullscreen, and finally the player itself. While paused a selection does not count as a
// layer, so Back goes straight on to fullscreen or exit.
bool PlayerSession::onBack() {
    if (!open_ || !env_.host.onTop(route_) || dialogOpen_) return false;
    if (upNextOpen_) {
        cancelUpNext();
    } else if (!slot_ || !playing_) {
        // Fullscreen is left first only if it was entered during the session. If the session
        // started in fullscreen, Back exits directly.
        if (env_.host.fullscreen() && !startedFullscreen())
            env_.host.setFullscreen(false);
        else
            exit();
    } else {
        hideControls();
    }
    return true;
}

// Menus.

QList<Track> PlayerSession::trackChoices(const QString& type) const {
    // Any type other than "audio" is treated as subtitles. The "no" entry is dropped for audio but
    // kept for subtitles, where it is the Off choice, so callers counting real subtitles must
    // leave it out.
    QList<Track> out;
    if (!player_) return out;
    const QString mpvType = type == QLatin1String("audio") ? "audio" : "sub";
    for (const Track& t : player_->tracks()) {
        if (t.type != mpvType || t.id == QLatin1String("auto")) continue;
        if (mpvType == QLatin1String("audio") && t.id == QLatin1String("no")) continue;
        // A picked addon subtitle also appears among the player's tracks as an external one. It is
        // left out because addonChoices() already lists it, and it may be known by its id or by
        // its file name.
        if (mpvType == QLatin1String("sub") && addonSubtitleUrl_ && t.external &&
            (t.id == *addonSubtitleUrl_ || t.externalFilename == *addonSubtitleUrl_))
            continue;
        out.push_back(t);
    }
    return out;
}

bool PlayerSession::hasSubtitles() const {
    // The "no" entry alone does not count as having subtitles, but addon subtitles do, even before
    // one has been picked.
    const QList<Track> subs = trackChoices("subtitles");
    return std::any_of(subs.begin(), subs.end(),
                       [](const Track& t) { return t.id != QLatin1String("no"); }) ||
           !addonSubtitles_.isEmpty();
}

QVariantList PlayerSession::audioChoices() const {
    QVariantList out;
    for (const Track& t : trackChoices("audio"))
        out.push_back(QVariantMap{{"id", t.id}, {"label", trackLabel(t)}, {"checked", t.selected}});
    return out;
}

QVariantList PlayerSession::subtitleChoices() const {
    QList<Track> tracks;
    // Only tracks that are not external are listed here; the addons' subtitles have their own
    // list.
    for (const Track& t : trackChoices("subtitles"))
        if (!t.external) tracks.push_back(t);
    const bool hasOff = std::any_of(tracks.begin(), tracks.end(),
                                    [](const Track& t) { return t.id == QLatin1String("no"); });
    // Guarantees an Off entry at the top when the player reports none. It counts as selected
    // exactly when no listed track is.
    if (!hasOff) {
        Track off;
        off.id = "no";
        off.type = "sub";
        off.selected =
            std::none_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.selected; });
        tracks.prepend(off);
    }
    QVariantList out;
    // While an addon subtitle is active nothing in this list is checked, Off included, so the two
    // lists never both show a current choice.
    for (const Track& t : tracks)
        out.push_back(QVariantMap{
            {"id", t.id}, {"label", trackLabel(t)}, {"checked", t.selected && !addonSubtitleUrl_}});
    return out;
}

QVariantList PlayerSession::addonChoices() const {
    QVariantList out;
    for (const QJsonValue& v : addonSubtitles_) {
        const QJsonObject e = v.toObject();
        out.push_back(QVariantMap{{"label", e.value("language").toString()},
                                  {"detail", e.value("addon").toString()},
                                  {"checked", addonSubtitleUrl_ == e.value("url").toString()}});
    }
    return out;
}

QVariantList PlayerSession::speedChoices() const {
    QVariantList out;
    // The comparison is exact, so an entry is checked only when the current rate is the very value
    // from kSpeeds.
    for (double s : kSpeeds)
        out.push_back(
            QVariantMap{{"speed", s}, {"label", speedEntry(s)}, {"checked", s == playbackRate_}});
    return out;
}

QString PlayerSession::speedButton() const {
    return playbackRate_ == 1.0 ? QString() : speedLabel(playbackRate_) + QString::fromUtf8("×");
}

// Finds the last chapter in the list that has started. With starts at 0, 60000 and 120000 ms and
// the position at 90 s the result is 1. Before the first start, or with no chapters, it is -1,
// which leaves every entry of chapterChoices() unchecked.
int PlayerSession::chapterIndex() const {
    int index = -1;
    for (int i = 0; i < chapters_.size(); ++i)
        if (chapters_[i].startMs <= positionUs_ / 1000) index = i;
    return index;
}

QVariantList PlayerSession::chapterChoices() const {
    QVariantList out;
    const int current = chapterIndex();
    for (int i = 0; i < chapters_.size(); ++i)
        out.push_back(QVariantMap{{"label", chapters_[i].name},
                                  {"detail", fmt(chapters_[i].startMs)},
                                  {"checked", i == current}});
    return out;
}

void PlayerSession::chooseAudio(const QString& id) {
    if (player_) player_->setProperty("aid", id, nullptr);
}

void PlayerSession::chooseSubtitle(const QString& id) {
    if (!player_) return;
    // Choosing from the player's own tracks, or Off, ends the addon choice. Were the address kept,
    // subtitleChoices() would go on showing nothing as checked.
    addonSubtitleUrl_.reset();
    player_->selectSubtitle({id, {}, {}, {}});
    // The choice is stored per title by language, not by track id. The language stays empty for
    // "no" and for an id that matches no subtitle track.
    QString language;
    if (id != QLatin1String("no")) {
        for (const Track& t : player_->tracks())
            if (t.type == QLatin1String("sub") && t.id == id) language = t.lang;
    }
    env_.core.send("subtitles.setChoice", {{"metaId", route_->meta.id()}, {"language", language}});
    emit changed();
}

void PlayerSession::chooseAddon(int index) {
    // The index comes from the list built by addonChoices(), and addonSubtitles_ may have changed
    // since, so it is checked against the current size.
    if (index < 0 || index >= addonSubtitles_.size()) return;
    pickAddonSubtitle(addonSubtitles_.at(index).toObject());
    emit changed();
}

void PlayerSession::chooseChapter(int index) {
    if (index < 0 || index >= chapters_.size() || !player_) return;
    player_->seek(chapters_[index].startMs);
}

// The texts of the overlay and the views.

QString PlayerSession::timeText() const {
    return fmt(positionUs_ / 1000) + " / " + fmt(durationUs_ / 1000);
}

QString PlayerSession::titleLine() const {
    QStringList parts;
    if (!route_->meta.name().isEmpty()) parts << route_->meta.name();
    if (!route_->episodeLabel.isEmpty()) parts << route_->episodeLabel;
    return parts.join(QStringLiteral("  ·  "));
}

QString PlayerSession::streamLine() const {
    QString line = streamTitle_;
    // Stream titles may span several lines; the overlay gets them as one.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QVariantList PlayerSession::chapterStarts() const {
    QVariantList out;
    for (const Chapter& c : chapters_)
        out.push_back(c.startMs);
    return out;
}

QVariantList PlayerSession::segmentMarks() const {
    QVariantList out;
    for (const Segment& s : segments_)
        out.push_back(QVariantMap{{"startMs", s.startMs}, {"endMs", s.endMs}});
    return out;
}

QString PlayerSession::skipText() const {
    const auto active = activeSegment();
    return active ? skipLabel(active->type) : QString();
}

QVariantMap PlayerSession::upNextView() const {
    // An empty map means there is no next episode. The backdrop, or the poster if there is none,
    // goes along as a substitute picture for the episode's thumbnail.
    if (!next_) return {};
    const Video video(*next_);
    QString fallback = route_->meta.backdropUrl();
    if (fallback.isEmpty()) fallback = route_->meta.poster();
    return {{"label", video.label() + "  ·  " + video.displayTitle()},
            {"thumbnail", video.thumbnail()},
            {"fallback", fallback},
            {"play", playNowText(countdown_, startingNext_)}};
}

QVariantMap PlayerSession::pauseView() const {
    const MetaPreview& meta = route_->meta;
    const bool cloud = route_->videoId.startsWith("cloud:");
    // An empty object in currentVideo_ means showPauseScreen() looked the episode up and did not
    // find it, so it has to be treated like no episode here.
    const bool episode = currentVideo_ && !currentVideo_->isEmpty();
    QString episodeLine = route_->episodeLabel;
    if (!episodeLine.isEmpty() && episode)
        episodeLine += "  ·  " + Video(*currentVideo_).displayTitle();
    QString text;
    // The most specific text wins: the episode's overview, then the title's own description, then
    // the one fetched by showPauseScreen(), and otherwise nothing.
    if (episode && !Video(*currentVideo_).overview().isEmpty())
        text = Video(*currentVideo_).overview();
    else if (!meta.description().isEmpty())
        text = meta.description();
    else
        text = description_.value_or(QString());
    return {{"name", meta.name()},
            {"logo", cloud ? QString() : meta.logoUrl()},
            {"episode", episodeLine},
            {"text", text},
            {"position", fmt(positionUs_ / 1000) + " of " + fmt(durationUs_ / 1000)}};
}

// The pause screen: shown at once, then the episode and the description once each.
void PlayerSession::showPauseScreen() {
    if (!open_) return;
    // The screen appears only for a plain pause: a loaded video with a known length that has
    // neither ended nor failed, and nothing else such as a dialog or the up-next card in the way.
    if (inPip() || playing_ || ended_ || error_ || dialogOpen_ || upNextOpen_ || durationUs_ <= 0)
        return;
    pauseScreen_ = true;
    emit changed();
    if (route_->videoId.startsWith("cloud:")) return;
    auto alive = alive_;
    // Fetches the description only if the title came without one and none was fetched before. A
    // found entry sets description_ even if its text is empty, so it is not asked for again; a
    // failed call leaves it unset, and the next pause tries again.
    auto describe = [this, alive] {
        if (!*alive || !open_) return;
        if (route_->meta.json().value("description").isString() || description_) return;
        env_.core.call("meta.find", {{"type", route_->meta.type()}, {"id", route_->meta.id()}},
                       [this, alive](tl::expected<QJsonValue, QString> found) {
                           if (!*alive || !open_ || !found || !found->isObject()) return;
                           description_ = MetaPreview(found->toObject()).description();
                           emit changed();
                       });
    };
    // Films, and episodes already looked up, need only the description. For a new episode the
    // description waits until the lookup has answered, whether or not it succeeded.
    if (!isSeries() || currentVideo_) {
        describe();
        return;
    }
    env_.core.call("series.meta", {{"id", route_->meta.id()}, {"mustContain", route_->videoId}},
                   [this, alive, describe](tl::expected<QJsonValue, QString> reply) {
                       if (!*alive || !open_) return;
                       if (reply && reply->isObject()) {
                           // Set before the search so that an episode missing from the reply is
                           // remembered as looked up. After a failed call currentVideo_ stays
                           // unset and the next pause repeats the request.
                           currentVideo_ = QJsonObject();
                           if (auto meta = Meta::read(reply->toObject())) {
                               for (const Video& v : meta->videos())
                                   if (v.id() == route_->videoId) {
                                       currentVideo_ = v.json();
                                       break;
                                   }
                           }
                           emit changed();
                       }
                       describe();
                   });
}

// The stream information panel: 21 reads one after another, once a second while shown.

void PlayerSession::watchInfo() {
    // Starts or stops the polling according to open_ and info_, so it must be called after either
    // changes. Raising the generation makes a chain of reads still under way stop at its next
    // step, and reading at once spares the panel a second of waiting.
    stopTimer(infoTimer_);
    ++infoGeneration_;
    if (!open_ || !info_) return;
    readInfo();
    infoTimer_ = env_.clock.startTimer(1000, true, [this] { readInfo(); });
}

void PlayerSession::readInfo() {
    if (!player_) return;
    infoRead(0, std::make_shared<QMap<QString, QString>>(), infoGeneration_);
}

void PlayerSession::infoRead(int index, std::shared_ptr<QMap<QString, QString>> values,
                             int generation) {
    // Each answer starts the read of the next property, and the shared map travels along the
    // chain. infoValues_ is replaced only after the last one, so the panel never shows a
    // half-finished round.
    static const QStringList properties = infoProperties();
    if (!open_ || !info_ || generation != infoGeneration_ || !player_) return;
    if (index == properties.size()) {
        infoValues_ = *values;
        emit changed();
        return;
    }
    auto alive = alive_;
    player_->property(properties[index],
                      [this, alive, index, values, generation](tl::expected<QString, QString> v) {
                          if (!*alive) return;
                          // A property that can't be read is simply missing from the map, and the
                          // chain carries on with the next.
                          if (v) values->insert(properties[index], *v);
                          infoRead(index + 1, values, generation);
                      });
}

QVariantList PlayerSession::infoRowList() const {
    QVariantList out;
    for (const InfoRow& row : infoRows(infoValues_))
        out.push_back(QVariantMap{{"label", row.label},
                                  {"value", row.value},
                                  {"warn", row.warn},
                                  {"accent", row.accent}});
    return out;
}

// The automatic subtitle sync.

void PlayerSession::autoSync() {
    // Only one sync runs at a time, and without a decoder factory the call does nothing.
    if (!open_ || syncing_ || !env_.makeDecoder) return;
    if (!addonSubtitleUrl_) {
        showNote("Automatic sync works on subtitles from addons. Pick some first.");
        return;
    }
    syncing_ = true;
    showNote(QString::fromUtf8("Syncing subtitles to the speech…"), true);
    // The address is copied so the answer can be matched against the choice in force when it
    // arrives.
    const QString subtitle = *addonSubtitleUrl_;
    // Length and position are handed over in seconds, hence the division of the microsecond values
    // by a million: 90000000 becomes 90.0.
    SyncRequest request{url_,
                        headers_,
                        alangFor(settingText("audioLanguage", "eng")),
                        durationUs_ / 1e6,
                        positionUs_ / 1e6,
                        subtitle};
    auto alive = alive_;
    autoSyncSubtitles({env_.core, env_.clock, env_.makeDecoder}, request,
                      [this, alive, subtitle](tl::expected<QJsonValue, QString> answer) {
                          if (!*alive) return;
                          // Cleared before the open_ test, so a sync that finishes after closing
                          // does not block later ones.
                          syncing_ = false;
                          emit changed();
                          if (!open_) return;
                          if (!answer) {
                              showNote(answer.error());
                              return;
                          }
                          // The correction was measured for one subtitle file. If another has been
                          // picked meanwhile, or none is active, applying it would shift the wrong
                          // text, so the answer is dropped.
                          if (addonSubtitleUrl_ != subtitle) return;
                          const QJsonObject reply = answer->toObject();
                          // Fields missing from the reply fall back to speed 1.0 and delay 0.0,
                          // which leave the timing unaltered.
                          const double speed = reply.value("speed").toDouble(1.0);
                          const double delay = reply.value("delay").toDouble(0.0);
                          if (player_)
                              player_->setProperty("sub-speed", QString::number(speed), nullptr);
                          setSubDelay(delay);
                          showNote(syncNote(delay, speed));
                      });
}

} // namespace vt::player
