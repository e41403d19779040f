/*
 * Turns keys, remote commands and Back into actions on the session, and keeps what is shown over
 * the video: bar, list, note and information panel. Keys that stand for a remote command go
 * through onRemote(), so both inputs share one table and the same conditions; the remaining keys
 * have their own table. Handled input usually ends in poke(), which shows the bar and restarts its
 * countdown. started() registers with the host and closed() undoes that and stops the timers, so
 * the two belong together.
 */
#include "features/livetv/player/live_overlay.h"

#include "features/livetv/player/live_rules.h"
#include "features/livetv/player/live_session.h"
#include "features/livetv/player/live_subtitle_modes.h"
#include "features/player/player_view.h"
#include "input/bindings.h"
#include "input/remote_command.h"

namespace vt::livetv {

using input::RemoteCommand;

namespace {
constexpr int kHideMs = 5000;
constexpr int kNoteMs = 4000;
} // namespace

// The player is looked up through the session at each call and is null once the session has
// closed. s_ must stay declared before info_, whose construction already uses it.
LiveOverlay::LiveOverlay(LiveSession& session)
    : QObject(&session), s_(session),
      info_(
          s_.env().clock, [this] { return s_.isOpen() ? s_.mediaPlayer() : nullptr; },
          [this] { emit infoChanged(); }) {
    // The hints depend on whether a catch-up programme plays, which can change with the channel.
    connect(&s_, &LiveSession::channelChanged, this, &LiveOverlay::keyHintsChanged);
}

void LiveOverlay::started() {
    // The host keeps the handler until closed(), so it holds a guarded pointer and declines
    // commands if the overlay is gone.
    QPointer<LiveOverlay> self(this);
    remoteId_ = s_.env().host.addRemoteHandler(
        [self](RemoteCommand command) { return self && self->onRemote(command); });
    poke();
}

void LiveOverlay::closed() {
    // Zero means no handler is registered, which makes a second closed() harmless here.
    if (remoteId_) s_.env().host.removeRemoteHandler(remoteId_);
    remoteId_ = 0;
    info_.watch(false);
    for (int* timer : {&hideTimer_, &noteTimer_})
        s_.timers().cancel(*timer);
}

QString LiveOverlay::keyHintsText() const {
    return keyHints(s_.catchup());
}

// --- keys, remote commands and Back ---------------------------------------------------------

namespace {

using Overlay = LiveOverlay;

// The keys that stand for a remote command.
constexpr std::pair<int, RemoteCommand> kKeyCommands[] = {
    {Qt::Key_Up, RemoteCommand::up},           {Qt::Key_PageUp, RemoteCommand::up},
    {Qt::Key_Down, RemoteCommand::down},       {Qt::Key_PageDown, RemoteCommand::down},
    {Qt::Key_Return, RemoteCommand::select},   {Qt::Key_Enter, RemoteCommand::select},
    {Qt::Key_Left, RemoteCommand::left},       {Qt::Key_Right, RemoteCommand::right},
    {Qt::Key_Space, RemoteCommand::playPause},
};

// These actions flip or step something, so acting on the repeats of a held key would, for example,
// switch fullscreen back and forth.
constexpr input::KeyBinding<Overlay> kKeys[] = {
    {Qt::Key_I, &Overlay::toggleInfo, input::KeyRepeat::declined},
    {Qt::Key_F, &Overlay::fullscreenKey, input::KeyRepeat::declined},
    {Qt::Key_C, &Overlay::cycleSubs, input::KeyRepeat::declined},
    {Qt::Key_S, &Overlay::toggleFavorite, input::KeyRepeat::declined},
};

constexpr input::RemoteBinding<Overlay> kRemote[] = {
    {RemoteCommand::up, &Overlay::zapUp},
    {RemoteCommand::next, &Overlay::zapUp},
    {RemoteCommand::channelUp, &Overlay::zapUp},
    {RemoteCommand::down, &Overlay::zapDown},
    {RemoteCommand::previous, &Overlay::zapDown},
    {RemoteCommand::channelDown, &Overlay::zapDown},
    {RemoteCommand::select, &Overlay::openList},
    {RemoteCommand::menu, &Overlay::openList},
    {RemoteCommand::playPause, &Overlay::togglePlay},
    {RemoteCommand::left, &Overlay::seekBack},
    {RemoteCommand::right, &Overlay::seekForward},
    {RemoteCommand::fullscreen, &Overlay::fullscreenKey},
};

} // namespace

// Digits are recognised by the typed text, not the key code, and come first. The check for an open
// list is in onRemote(), so it holds back neither digits nor the keys of kKeys.
bool LiveOverlay::key(int key, const QString& text, bool autoRepeat) {
    if (!s_.isOpen()) return false;
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
        s_.digit(text[0]);
        poke();
        return true;
    }
    // Repeats aren't filtered here, so a held arrow keeps zapping or seeking. A declined command
    // falls through to kKeys, which has no row for these keys.
    for (const auto& [k, command] : kKeyCommands)
        if (k == key && onRemote(command)) return true;
    return input::dispatch<Overlay>(*this, kKeys, key, autoRepeat);
}

bool LiveOverlay::onRemote(RemoteCommand command) {
    if (!s_.views().onTop() || listOpen_) return false;
    // A row may decline, as seekBack() does on live TV; then the bar isn't woken and the caller
    // learns that the input is still free.
    if (!input::dispatch<Overlay>(*this, kRemote, command)) return false;
    poke();
    return true;
}

// The tables' rows; true when they acted.

bool LiveOverlay::zapUp() {
    s_.zap(-1);
    return true;
}
bool LiveOverlay::zapDown() {
    s_.zap(+1);
    return true;
}
bool LiveOverlay::openList() {
    setListOpen(true);
    return true;
}
bool LiveOverlay::togglePlay() {
    s_.mediaPlayer()->toggle();
    return true;
}
// Seeking only in a catch-up programme; live, the arrow is the focus router's.
bool LiveOverlay::seekBack() {
    if (!s_.catchup()) return false;
    // Ten seconds back, but not before the start: from 4000 ms the target would be -6000 and
    // becomes 0.
    s_.mediaPlayer()->seek(std::max<qint64>(0, s_.positionMs() - 10'000));
    return true;
}
bool LiveOverlay::seekForward() {
    if (!s_.catchup()) return false;
    s_.mediaPlayer()->seek(s_.positionMs() + 30'000);
    return true;
}
bool LiveOverlay::fullscreenKey() {
    toggleFullscreen();
    return true;
}
bool LiveOverlay::toggleInfo() {
    setInfoOpen(!infoOpen_);
    return true;
}
bool LiveOverlay::cycleSubs() {
    s_.subtitles().cycleSubs();
    poke();
    return true;
}
bool LiveOverlay::toggleFavorite() {
    // The bar rereads the star on the session's channelChanged, hence the emit; the guarded
    // pointer covers a session that is gone when the callback runs.
    QPointer<LiveSession> session(&s_);
    s_.tv().toggleFavorite(s_.channelId(), [session] {
        if (session) emit session->channelChanged();
    });
    poke();
    return true;
}

bool LiveOverlay::onBack() {
    if (!s_.views().atTop() || s_.views().mini()) return false;
    // An open list takes Back first. Otherwise a working stream carries on in the mini player,
    // while one that ended in an error leaves the page.
    if (listOpen_) {
        closeList();
    } else if (s_.error().isEmpty()) {
        s_.views().toMini();
    } else {
        s_.env().nav.pop();
    }
    return true;
}

// --- the bar, the list and the notes --------------------------------------------------------

void LiveOverlay::poke() {
    if (!s_.isOpen()) return;
    if (!controlsVisible_) {
        controlsVisible_ = true;
        emit controlsVisibleChanged();
    }
    QPointer<LiveOverlay> self(this);
    s_.timers().restart(hideTimer_, kHideMs, [self] {
        // With the list open the bar stays, and nothing rearms the timer here: it hides only after
        // a later poke() has run its full time.
        if (!self || !self->s_.isOpen() || self->listOpen_) return;
        self->controlsVisible_ = false;
        emit self->controlsVisibleChanged();
    });
}

void LiveOverlay::note(const QString& text) {
    noteText_ = text;
    emit noteChanged();
    QPointer<LiveOverlay> self(this);
    // A new note replaces the old one and gets its own full four seconds, because the same timer
    // is restarted.
    s_.timers().restart(noteTimer_, kNoteMs, [self] {
        if (!self || !self->s_.isOpen()) return;
        self->noteText_.clear();
        emit self->noteChanged();
    });
}

void LiveOverlay::toggleFullscreen() {
    s_.env().host.setFullscreen(!s_.env().host.fullscreen());
}

void LiveOverlay::setListOpen(bool open) {
    if (listOpen_ == open) return;
    listOpen_ = open;
    emit listOpenChanged();
}

void LiveOverlay::hideList() {
    setListOpen(false);
}

void LiveOverlay::closeList() {
    // Keeps the focus request below from being sent when no list was open to give the focus back.
    if (!listOpen_) return;
    setListOpen(false);
    emit s_.views().focusRequested();
}

void LiveOverlay::leaveForMini() {
    setListOpen(false);
    setInfoOpen(false);
}

// --- the stream information panel: its reads one after another, once a second while shown ---

void LiveOverlay::closeInfo() {
    setInfoOpen(false);
}

void LiveOverlay::setInfoOpen(bool open) {
    infoOpen_ = open;
    // Reading runs only while the panel is open on an open session; closing the panel stops it.
    info_.watch(open && s_.isOpen());
    emit infoChanged();
}

QVariantList LiveOverlay::infoRows() const {
    return info_.rows();
}

} // namespace vt::livetv
