// The overlay's visibility and notes, the control row and the navigation rows, keys, remote
#include "vantrel_names.h"
// commands and Back, the stream information panel's readings, the pause screen and the
// control slots.
#include "features/player/player_overlay.h"

#include "features/player/mini_player.h"
#include "features/player/playback_session.h"
#include "features/player/track_choices.h"
#include "features/streams/player_route.h"
#include "input/bindings.h"
#include "state/records/title.h"

#include <QVariantMap>
#include <algorithm>

namespace vt::player {

using vt::input::RemoteCommand;

// The overlay is a QObject child of the session and holds it by reference, so it must not outlive
// it. The timers use the env's clock, and the reader gets its media through a function that gives
// null once the session is closed.
PlayerOverlay::PlayerOverlay(PlaybackSession& session)
    : QObject(&session), s_(session), notifier_(this),
      positionGroup_(notifier_.group({"timeText", "pauseView"})),
      infoReader_(
          s_.env().clock, [this] { return s_.isOpen() ? s_.media() : nullptr; },
          [this] { s_.notifyAll(); }),
      pauseTimer_(s_.env().clock, this), hideTimer_(s_.env().clock, this),
      noteTimer_(s_.env().clock, this), spaceTimer_(s_.env().clock, this),
      reportSoon_(s_.env().clock, this) {
    // The setting only gives the starting value. The readings begin in started(), once the session
    // is open.
    info_ = s_.settingBool("streamInfo", false);
}

void PlayerOverlay::started() {
    poke();
    watchInfo();
}

void PlayerOverlay::closed() {
    // The timers' functions hold a plain this and the session, so every timer must be stopped
    // here. A new timer member belongs in this list.
    for (OwnedTimer* timer : {&pauseTimer_, &hideTimer_, &noteTimer_, &spaceTimer_, &reportSoon_})
        timer->stop();
    infoReader_.watch(false);
}

void PlayerOverlay::playingChanged(bool playing) {
    if (playing) pauseScreen_ = false;
    // A hide that came while the stream was still starting left the controls up: the wait
    // starts again once the picture moves.
    if (playing && controlsVisible_ && !hideTimer_.running()) poke();
    // Each pause begins the five seconds anew and playing cancels them, so a short pause doesn't
    // bring up the pause screen.
    pauseTimer_.stop();
    if (!playing) pauseTimer_.start(5000, false, [this] { showPauseScreen(); });
}

bool PlayerOverlay::overlayVisible() const {
    // Paused or failed playback shows the overlay whatever controlsVisible_ says. Hiding the
    // controls then changes the flag and the slot, but the overlay stays on screen.
    return controlsVisible_ || !s_.playing() || s_.error();
}

bool PlayerOverlay::infoShown() const {
    return info_ && !s_.error();
}

bool PlayerOverlay::pauseShown() const {
    // The flag alone isn't enough: an error that comes while the pause screen is up hides it
    // without anyone clearing the flag.
    return pauseScreen_ && !s_.playing() && !s_.error();
}

// The overlay.

void PlayerOverlay::poke() {
    // The wait starts before anything is told: a poke from what the showing sets off (a
    // control taking the focus) restarts the same timer.
    hideTimer_.start(3500, false, [this] {
        // When this declines, the timer isn't started again from here. The next poke does that:
        // closing a dialog calls it, and so does playback that starts with the controls still
        // showing.
        if (s_.isOpen() && s_.playing() && !dialogOpen_) hideControls();
    });
    // Listeners are told only when the controls appear; a poke while they show just makes the wait
    // longer.
    if (!controlsVisible_) {
        controlsVisible_ = true;
        s_.notifyAll();
    }
}

void PlayerOverlay::hideControls() {
    hideTimer_.stop();
    controlsVisible_ = false;
    // Dropping the slot changes what keys mean: with none, left and right seek instead of moving
    // along the row, and Back leaves instead of hiding the controls.
    slot_.reset();
    s_.notifyAll();
}

void PlayerOverlay::showNote(const QString& text, bool stay) {
    if (!s_.isOpen()) return;
    note_ = text;
    // Stopped for a staying note as well; otherwise the wait of the note before it would clear the
    // new one early.
    noteTimer_.stop();
    if (!stay) {
        noteTimer_.start(5000, false, [this] {
            if (!s_.isOpen()) return;
            note_.reset();
            s_.notifyAll();
        });
    }
    s_.notifyAll();
}

void PlayerOverlay::setDialogOpen(bool open) {
    dialogOpen_ = open;
    s_.notifyAll();
    // Comes after the flag is set. On closing, it gives the controls a full new wait, since a hide
    // that came due while the dialog was open did nothing.
    poke();
}

void PlayerOverlay::setChatOpen(bool open) {
    if (chatOpen_ == open) return;
    chatOpen_ = open;
    emit chatOpenChanged();
}

void PlayerOverlay::setInParty(bool inParty) {
    inParty_ = inParty;
    s_.notifyAll();
}

void PlayerOverlay::select(const QString& slot) {
    slot_ = slot;
    s_.notifyAll();
    poke();
}

void PlayerOverlay::toggleInfo() {
    info_ = !info_;
    s_.notifyAll();
    // Must follow the flip of info_, as watchInfo starts or stops the readings by its new value.
    watchInfo();
    poke();
}

void PlayerOverlay::toggleFullscreen() {
    s_.env().host.setFullscreen(!s_.env().host.fullscreen());
    poke();
}

void PlayerOverlay::togglePlay() {
    if (s_.media()) s_.media()->toggle();
    poke();
}

void PlayerOverlay::seekBy(int seconds) {
    // The target is kept within the video: 10 s back from 4 s gives 0, and 10 s forward from 95 s
    // of 100 s gives 100,000 ms. The LL makes the product 64-bit.
    qint64 target = std::max<qint64>(0, s_.positionUs() / 1000 + seconds * 1000LL);
    target = std::min(target, s_.durationUs() / 1000);
    seekTo(target);
}

void PlayerOverlay::seekTo(qint64 ms) {
    if (!s_.media()) return;
    s_.media()->seek(ms);
    poke();
    // Each seek restarts this wait, so a held key causes one report, 300 ms after the last step,
    // and not one for each.
    reportSoon_.start(300, false, [this] {
        if (s_.isOpen()) s_.report();
    });
}

void PlayerOverlay::toggleMute() {
    // The level before muting isn't kept: 60 goes to 0, and the next call sets 100.
    s_.tracks().setVolume(s_.tracks().volume() > 0 ? 0 : 100);
    poke();
}

// The control row and the navigation rows.

ControlState PlayerOverlay::controlState() const {
    // One snapshot serves both the buttons drawn (controls) and the rows the arrows move through
    // (rows). A condition that shows or hides a slot belongs here, so that the two agree.
    ControlState s;
    s.playing = s_.playing();
    s.volume = s_.tracks().volume();
    s.audioChoices = static_cast<int>(s_.tracks().trackChoices("audio").size());
    s.hasSubtitles = s_.tracks().hasSubtitles();
    s.hasChapters = !s_.chapters().isEmpty();
    s.delayed = s_.tracks().subDelay() != 0 || s_.tracks().audioDelay() != 0;
    s.nightMode = s_.settingBool("nightMode", false);
    s.info = info_;
    s.fullscreen = s_.env().host.fullscreen();
    s.skipShowing = s_.skipShowing();
    s.canDownload = canDownload(s_.url(), s_.route().videoId);
    s.inParty = inParty_;
    return s;
}

QList<QStringList> PlayerOverlay::rows() const {
    return navigationRows(controlState());
}

QVariantList PlayerOverlay::controls() const {
    QVariantList out;
    for (const Control& c : controlRow(controlState()))
        out.push_back(QVariantMap{{"slot", c.slot}, {"tooltip", c.tooltip}, {"dot", c.dot}});
    return out;
}

void PlayerOverlay::navigate(RemoteCommand command) {
    // With no slot selected, a command acts as if the play button were.
    const QString current = slot_.value_or(QStringLiteral("play"));
    if (command == RemoteCommand::select) {
        activate(current);
        poke();
        return;
    }
    // Anything that isn't up, down or left counts as right, so callers must pass only select or a
    // direction.
    const char* direction = command == RemoteCommand::up     ? "up"
                            : command == RemoteCommand::down ? "down"
                            : command == RemoteCommand::left ? "left"
                                                             : "right";
    // The full name is needed: inside the class, navigate alone would find this method and not the
    // free function.
    const Move move = vt::player::navigate(rows(), current, QString::fromLatin1(direction));
    // A move can ask for a seek, a new slot, both or neither. A seek of 0 means none.
    if (move.seekSeconds) seekBy(move.seekSeconds);
    if (move.slot) {
        slot_ = *move.slot;
        s_.notifyAll();
    }
    poke();
}

namespace {

using Overlay = PlayerOverlay;
using vt::input::KeyRepeat;

// The shortcut keys; a key that isn't here (or S and N with nothing to do) goes on.
constexpr vt::input::KeyBinding<Overlay> kKeys[] = {
    {Qt::Key_K, &Overlay::playKey},
    {Qt::Key_BracketLeft, &Overlay::slower},
    {Qt::Key_BracketRight, &Overlay::faster},
    {Qt::Key_S, &Overlay::skipKey, KeyRepeat::once, &Overlay::canSkip},
    {Qt::Key_B, &Overlay::nightKey},
    {Qt::Key_I, &Overlay::infoKey},
    {Qt::Key_N, &Overlay::nextKey, KeyRepeat::once, &Overlay::hasNext},
    {Qt::Key_J, &Overlay::back30, KeyRepeat::acts},
    {Qt::Key_L, &Overlay::forward30, KeyRepeat::acts},
    {Qt::Key_Equal, &Overlay::volumeUp, KeyRepeat::acts},
    {Qt::Key_Plus, &Overlay::volumeUp, KeyRepeat::acts},
    {Qt::Key_Minus, &Overlay::volumeDown, KeyRepeat::acts},
    {Qt::Key_G, &Overlay::subtitlesEarlier, KeyRepeat::acts},
    {Qt::Key_H, &Overlay::subtitlesLater, KeyRepeat::acts},
    {Qt::Key_F, &Overlay::fullscreenKey},
    {Qt::Key_P, &Overlay::miniKey},
    {Qt::Key_M, &Overlay::muteKey},
    {Qt::Key_O, &Overlay::externalKey},
    {Qt::Key_D, &Overlay::downloadKey},
    {Qt::Key_T, &Overlay::partyKey},
};

// The remote's commands once the overlay's own routing (the mini window, the corner, the
// control row, the up-next card and the skip button) has let them through.
constexpr vt::input::RemoteBinding<Overlay> kRemote[] = {
    {RemoteCommand::playPause, &Overlay::playKey},
    {RemoteCommand::play, &Overlay::playCommand},
    {RemoteCommand::pause, &Overlay::pauseCommand},
    {RemoteCommand::stop, &Overlay::stopCommand},
    {RemoteCommand::fastForward, &Overlay::forward10},
    {RemoteCommand::right, &Overlay::forward10},
    {RemoteCommand::rewind, &Overlay::back10},
    {RemoteCommand::left, &Overlay::back10},
    {RemoteCommand::next, &Overlay::nextCommand},
    {RemoteCommand::previous, &Overlay::back30},
    {RemoteCommand::volumeDown, &Overlay::volumeDown},
    {RemoteCommand::volumeUp, &Overlay::volumeUp},
    {RemoteCommand::mute, &Overlay::muteKey},
    {RemoteCommand::fullscreen, &Overlay::fullscreenKey},
};

} // namespace

// Keys, remote commands and Back.

bool PlayerOverlay::key(int key, bool press, bool repeat, bool inControls) {
    // An open menu or dialog (the Timing dialog sits inside the screen) takes every key itself:
    // an arrow its control declines goes on to the focus router, not to the overlay.
    if (dialogOpen_ || chatOpen_) return false;
    // Space is handled on press and release because a tap and a hold differ. Repeats in between
    // are swallowed, or a held key would restart the hold wait over and over.
    if (key == Qt::Key_Space && !inControls) {
        if (!repeat) press ? spaceDown() : spaceUp();
        return true;
    }
    // Only Space needs its release; the others are passed on, as they acted on the press.
    if (!press) return false;
    const bool arrow =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
    // The focused control activates itself; the arrows take the one road of the overlay's
    // slots wherever the keyboard focus is, so the ring and the focus never part.
    if (inControls && (enter || key == Qt::Key_Space)) {
        // Returning false leaves the key to the focused control, while the poke keeps the controls
        // up during its use.
        poke();
        return false;
    }
    if (arrow) {
        // The result is ignored on purpose: an arrow counts as used even when the overlay had
        // nothing to do with it, so it can't move the focus elsewhere.
        onRemote(key == Qt::Key_Up     ? RemoteCommand::up
                 : key == Qt::Key_Down ? RemoteCommand::down
                 : key == Qt::Key_Left ? RemoteCommand::left
                                       : RemoteCommand::right);
        return true;
    }
    if (enter) {
        // A held Enter is swallowed after the first press, or it would trigger the selected
        // control with every repeat.
        if (!repeat) onRemote(RemoteCommand::select);
        return true;
    }
    // False for a key without a row, and for S or N while their condition fails, so that the key
    // goes on to others.
    if (!vt::input::dispatch<Overlay>(*this, kKeys, key, repeat)) return false;
    poke();
    return true;
}

// The tables' rows; true when they acted.

bool PlayerOverlay::playKey() {
    togglePlay();
    return true;
}
bool PlayerOverlay::playCommand() {
    if (s_.media()) s_.media()->play();
    poke();
    return true;
}
bool PlayerOverlay::pauseCommand() {
    if (s_.media()) s_.media()->pause();
    poke();
    return true;
}
bool PlayerOverlay::stopCommand() {
    s_.exit();
    return true;
}
bool PlayerOverlay::speedStepBy(int step) {
    // An empty answer from speedStep means there is no further step that way, and the rate stays.
    if (auto next = speedStep(s_.tracks().playbackRate(), step)) s_.tracks().setRate(*next);
    return true;
}
bool PlayerOverlay::slower() {
    return speedStepBy(-1);
}
bool PlayerOverlay::faster() {
    return speedStepBy(1);
}
// Guards the S key in the table. Its two cases match those of skipKey, so the key is taken only
// when it has something to do.
bool PlayerOverlay::canSkip() const {
    return s_.upNextShown() || static_cast<bool>(s_.activeSegment());
}
bool PlayerOverlay::skipKey() {
    // The up-next card comes before a segment, the same order in which onRemote treats select.
    if (s_.upNextShown())
        s_.playNext();
    else if (auto active = s_.activeSegment())
        s_.skip(*active);
    return true;
}
bool PlayerOverlay::hasNext() const {
    return static_cast<bool>(s_.next());
}
bool PlayerOverlay::nextKey() {
    s_.playNext();
    return true;
}
// Next plays a series' next episode, and elsewhere jumps 30 s.
bool PlayerOverlay::nextCommand() {
    if (s_.next() && s_.isSeries()) {
        s_.playNext();
        return true;
    }
    return forward30();
}
bool PlayerOverlay::nightKey() {
    s_.tracks().toggleNightMode();
    return true;
}
bool PlayerOverlay::infoKey() {
    toggleInfo();
    return true;
}
bool PlayerOverlay::seekKey(int seconds) {
    seekBy(seconds);
    poke();
    return true;
}
bool PlayerOverlay::back10() {
    return seekKey(-10);
}
bool PlayerOverlay::forward10() {
    return seekKey(10);
}
bool PlayerOverlay::back30() {
    return seekKey(-30);
}
bool PlayerOverlay::forward30() {
    return seekKey(30);
}
bool PlayerOverlay::volumeUp() {
    s_.tracks().setVolume(s_.tracks().volume() + 5);
    poke();
    return true;
}
bool PlayerOverlay::volumeDown() {
    s_.tracks().setVolume(s_.tracks().volume() - 5);
    poke();
    return true;
}
bool PlayerOverlay::subtitlesEarlier() {
    s_.tracks().setSubDelay(s_.tracks().subDelay() - 0.1);
    return true;
}
bool PlayerOverlay::subtitlesLater() {
    s_.tracks().setSubDelay(s_.tracks().subDelay() + 0.1);
    return true;
}
bool PlayerOverlay::fullscreenKey() {
    toggleFullscreen();
    poke();
    return true;
}
bool PlayerOverlay::miniKey() {
    s_.mini().enter();
    return true;
}
bool PlayerOverlay::muteKey() {
    toggleMute();
    poke();
    return true;
}
bool PlayerOverlay::externalKey() {
    emit externalRequested();
    return true;
}
bool PlayerOverlay::downloadKey() {
    emit downloadRequested();
    return true;
}
bool PlayerOverlay::partyKey() {
    emit partyRequested();
    return true;
}

void PlayerOverlay::spaceDown() {
    // Holding for 400 ms while playing doubles the speed. At a rate of 1.25, the timer stores 1.25
    // and sets 2.0, and the release brings 1.25 back. While paused a hold changes nothing, and its
    // release counts as a tap.
    spaceTimer_.start(400, false, [this] {
        if (!s_.isOpen() || !s_.playing()) return;
        boosted_ = true;
        rateBeforeBoost_ = s_.tracks().playbackRate();
        s_.tracks().setRate(2.0);
    });
}

void PlayerOverlay::spaceUp() {
    // Stopping the timer first keeps a quick tap from starting the boost after the key is already
    // up.
    spaceTimer_.stop();
    // boosted_ tells a hold from a tap: after a hold only the old rate returns, with no pause.
    if (boosted_) {
        boosted_ = false;
        s_.tracks().setRate(rateBeforeBoost_);
    } else {
        togglePlay();
    }
}

bool PlayerOverlay::onRemote(RemoteCommand command) {
    // Returns true when the command was used here. False lets the next handler have it.
    if (!s_.isOpen()) return false;
    const bool pauseCommand = command == RemoteCommand::playPause ||
                              command == RemoteCommand::play || command == RemoteCommand::pause;
    if (s_.inMiniWindow() && pauseCommand) {
        // The command sent below carries no wanted state, so play while playing, or pause while
        // paused, is answered without sending it.
        if ((command == RemoteCommand::play && s_.playing()) ||
            (command == RemoteCommand::pause && !s_.playing()))
            return true;
        s_.env().core.send(names::cmd::pipwin_pause, {});
        return true;
    }
    // In the corner the player answers only the play and pause commands. The rest go on to the
    // test below, which declines them while another screen is on top.
    if (s_.inPip() && pauseCommand) {
        if (s_.media()) {
            if (command == RemoteCommand::playPause) s_.media()->toggle();
            if (command == RemoteCommand::play) s_.media()->play();
            if (command == RemoteCommand::pause) s_.media()->pause();
        }
        return true;
    }
    if (!s_.onTop() || dialogOpen_ || chatOpen_) return false;
    const bool arrowOrSelect = command == RemoteCommand::select || vt::input::isDirection(command);
    // Once a slot is selected and the controls show, arrows and select belong to the control row.
    // Otherwise left and right fall through to the table and seek 10 s.
    if (slot_ && controlsVisible_ && arrowOrSelect) {
        navigate(command);
        return true;
    }
    // With no slot selected, select first does the most pressing thing: it plays the next episode
    // if the card shows, then skips an active segment. Only without either does it open the
    // control row.
    if (command == RemoteCommand::select && s_.upNextShown()) {
        s_.playNext();
        return true;
    }
    if (command == RemoteCommand::select) {
        if (auto active = s_.activeSegment()) {
            s_.skip(*active);
            return true;
        }
    }
    if (command == RemoteCommand::select || command == RemoteCommand::up ||
        command == RemoteCommand::down || command == RemoteCommand::menu) {
        // Selecting a slot also shows the controls, and the next arrow then moves along the row.
        // It begins on the skip button when there is one.
        select(s_.skipShowing() ? QStringLiteral("skip") : QStringLiteral("play"));
        return true;
    }
    return vt::input::dispatch<Overlay>(*this, kRemote, command);
}

bool PlayerOverlay::onBack() {
    // An open dialog closes itself, so Back is left to it; an open chat is closed through the
    // signal below.
    if (!s_.isOpen() || !s_.onTop() || dialogOpen_) return false;
    if (chatOpen_) {
        emit chatCloseRequested();
        return true;
    }
    // Back undoes one layer at a time. While playing with a slot selected, in full screen entered
    // during this session, the first press hides the controls, the second leaves full screen and
    // the third exits. An open up-next card is cancelled before any of these.
    if (s_.upNextOpen()) {
        s_.cancelUpNext();
    } else if (!slot_ || !s_.playing()) {
        // Full screen that was already on when the session started isn't Back's to undo, so the
        // player exits directly.
        if (s_.env().host.fullscreen() && !s_.startedFullscreen())
            s_.env().host.setFullscreen(false);
        else
            s_.exit();
    } else {
        hideControls();
    }
    return true;
}

// The texts of the overlay and the views.

QString PlayerOverlay::timeText() const {
    return fmt(s_.positionUs() / 1000) + " / " + fmt(s_.durationUs() / 1000);
}

QVariantMap PlayerOverlay::pauseView() const {
    // Empty while it doesn't show: the position in it would change with every tick.
    if (!pauseShown()) return {};
    const MetaPreview& meta = s_.route().meta;
    const bool cloud = s_.route().videoId.startsWith("cloud:");
    // currentVideo_ has three states: unset before any lookup, an empty object when the lookup
    // didn't find the episode, and the episode itself. Only the last gives a title and text.
    const bool episode = currentVideo_ && !currentVideo_->isEmpty();
    QString episodeLine = s_.route().episodeLabel;
    if (!episodeLine.isEmpty() && episode)
        episodeLine += "  ·  " + Video(*currentVideo_).displayTitle();
    QString text;
    // The episode's own text comes first, then the description the route brought along, then the
    // one fetched by showPauseScreen.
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
            {"position", fmt(s_.positionUs() / 1000) + " of " + fmt(s_.durationUs() / 1000)}};
}

void PlayerOverlay::leaveForCorner() {
    hideTimer_.stop();
    pauseTimer_.stop();
    pauseScreen_ = false;
    // The panel is turned off and stays off after the return from the corner; watchInfo then stops
    // its readings.
    if (info_) {
        info_ = false;
        watchInfo();
    }
    s_.notifyAll();
}

// The pause screen: shown at once, then the episode and the description once each.
void PlayerOverlay::showPauseScreen() {
    if (!s_.isOpen()) return;
    // Five seconds have passed since the pause, so the state is tested again: a dialog, the
    // corner, the up-next card or the end of the video may have come in between.
    if (s_.inPip() || s_.playing() || s_.ended() || s_.error() || dialogOpen_ || s_.upNextOpen() ||
        s_.durationUs() <= 0)
        return;
    // Shown with what the route already knows; the replies below fill in the rest, so a slow or
    // failed lookup doesn't delay the screen.
    pauseScreen_ = true;
    s_.notifyAll();
    if (s_.route().videoId.startsWith("cloud:")) return;
    auto alive = s_.alive();
    auto describe = [this, alive] {
        if (!*alive || !s_.isOpen()) return;
        // Asks only when neither the route nor an earlier pause has a description.
        if (s_.route().meta.json().value("description").isString() || description_) return;
        s_.env().core.call(names::cmd::meta_find,
                           {{"type", s_.route().meta.type()}, {"id", s_.route().meta.id()}},
                           [this, alive](tl::expected<QJsonValue, QString> found) {
                               if (!*alive || !s_.isOpen() || !found || !found->isObject()) return;
                               // Set even when the text found is empty, so the question isn't
                               // repeated at each pause. A failed reply leaves it unset, and the
                               // next pause tries again.
                               description_ = MetaPreview(found->toObject()).description();
                               s_.notifyAll();
                           });
    };
    // Films have no episode to look up, and a series needs it once; both go straight to the
    // description.
    if (!s_.isSeries() || currentVideo_) {
        describe();
        return;
    }
    s_.env().core.call(names::cmd::series_meta,
                       {{"id", s_.route().meta.id()}, {"mustContain", s_.route().videoId}},
                       [this, alive, describe](tl::expected<QJsonValue, QString> reply) {
                           if (!*alive || !s_.isOpen()) return;
                           if (reply && reply->isObject()) {
                               // The empty object marks the lookup as done even when the episode
                               // isn't in the list. A failed call leaves currentVideo_ unset, so a
                               // later pause asks again.
                               currentVideo_ = QJsonObject();
                               if (auto meta = Meta::read(reply->toObject())) {
                                   for (const Video& v : meta->videos())
                                       if (v.id() == s_.route().videoId) {
                                           currentVideo_ = v.json();
                                           break;
                                       }
                               }
                               s_.notifyAll();
                           }
                           // Runs whether or not the episode was found, since the series'
                           // description is the fallback text.
                           describe();
                       });
}

// The stream information panel's readings run while it shows.

void PlayerOverlay::watchInfo() {
    // Call this after any change of info_ and once the session has opened; it doesn't notice
    // either by itself.
    infoReader_.watch(s_.isOpen() && info_);
}

QVariantList PlayerOverlay::infoRowList() const {
    return infoReader_.rows();
}

// Control slots.

bool PlayerOverlay::activate(const QString& slot) {
    if (slot == QLatin1String("back")) {
        s_.exit();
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
        s_.tracks().toggleNightMode();
    } else if (slot == QLatin1String("info")) {
        toggleInfo();
    } else if (slot == QLatin1String("fullscreen")) {
        toggleFullscreen();
    } else if (slot == QLatin1String("pip")) {
        s_.mini().enter();
    } else if (slot == QLatin1String("cast")) {
        emit castRequested();
    } else if (slot == QLatin1String("external")) {
        emit externalRequested();
    } else if (slot == QLatin1String("download")) {
        emit downloadRequested();
    } else if (slot == QLatin1String("party")) {
        emit partyRequested();
    } else if (slot == QLatin1String("skip")) {
        // Follows the same order as skipKey: an open card makes this slot play the next episode,
        // otherwise it jumps past the active segment.
        if (s_.upNextOpen()) {
            s_.playNext();
        } else if (auto active = s_.activeSegment()) {
            s_.skip(*active);
            // The skip button goes away with its segment, so the selection moves to play, which
            // stays in the row.
            select(QStringLiteral("play"));
        }
    } else {
        return false;
    }
    return true;
}

} // namespace vt::player
