#include "live_overlay.h"

#include "live_rules.h"
#include "live_session.h"
#include "live_subtitles.h"
#include "player_view.h"
#include "remote_command.h"

namespace vt::livetv {

using input::RemoteCommand;

namespace {
constexpr int kHideMs = 5000;
constexpr int kNoteMs = 4000;
} // namespace

LiveOverlay::LiveOverlay(LiveSession& session) : QObject(&session), s_(session) {
    connect(&s_, &LiveSession::channelChanged, this, &LiveOverlay::keyHintsChanged);
}

void LiveOverlay::started() {
    QPointer<LiveOverlay> self(this);
    remoteId_ = s_.env().host.addRemoteHandler(
        [self](RemoteCommand command) { return self && self->onRemote(command); });
    poke();
}

void LiveOverlay::closed() {
    if (remoteId_) s_.env().host.removeRemoteHandler(remoteId_);
    remoteId_ = 0;
    for (int* timer : {&hideTimer_, &noteTimer_, &infoTimer_})
        s_.cancelTimer(*timer);
}

QString LiveOverlay::keyHintsText() const {
    return keyHints(s_.catchup());
}

// --- keys, remote commands and Back ---------------------------------------------------------

bool LiveOverlay::key(int key, const QString& text, bool autoRepeat) {
    if (!s_.isOpen()) return false;
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
        s_.digit(text[0]);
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
        s_.subtitles().cycleSubs();
        poke();
        return true;
    case Qt::Key_S:
        s_.toggleFavorite();
        poke();
        return true;
    default:
        return false;
    }
}

bool LiveOverlay::onRemote(RemoteCommand command) {
    if (!s_.onTop() || listOpen_) return false;
    switch (command) {
    case RemoteCommand::up:
    case RemoteCommand::next:
    case RemoteCommand::channelUp:
        s_.zap(-1);
        break;
    case RemoteCommand::down:
    case RemoteCommand::previous:
    case RemoteCommand::channelDown:
        s_.zap(+1);
        break;
    case RemoteCommand::select:
    case RemoteCommand::menu:
        setListOpen(true);
        break;
    case RemoteCommand::playPause:
        s_.mediaPlayer()->toggle();
        break;
    case RemoteCommand::left:
        if (!s_.catchup()) return false;
        s_.mediaPlayer()->seek(std::max<qint64>(0, s_.positionMs() - 10'000));
        break;
    case RemoteCommand::right:
        if (!s_.catchup()) return false;
        s_.mediaPlayer()->seek(s_.positionMs() + 30'000);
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

bool LiveOverlay::onBack() {
    if (!s_.atTop() || s_.mini()) return false;
    if (listOpen_) {
        closeList();
    } else if (s_.error().isEmpty()) {
        s_.toMini();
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
    s_.restartTimer(hideTimer_, kHideMs, [self] {
        if (!self || !self->s_.isOpen() || self->listOpen_) return;
        self->controlsVisible_ = false;
        emit self->controlsVisibleChanged();
    });
}

void LiveOverlay::note(const QString& text) {
    noteText_ = text;
    emit noteChanged();
    QPointer<LiveOverlay> self(this);
    s_.restartTimer(noteTimer_, kNoteMs, [self] {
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
    if (!listOpen_) return;
    setListOpen(false);
    emit s_.focusRequested();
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
    s_.cancelTimer(infoTimer_);
    if (open && s_.isOpen()) {
        // The figures once now, then every second while the panel shows.
        readInfo(0, std::make_shared<QMap<QString, QString>>());
        infoTimer_ = s_.env().clock.startTimer(
            1000, true, [this] { readInfo(0, std::make_shared<QMap<QString, QString>>()); });
    }
    emit infoChanged();
}

void LiveOverlay::readInfo(int index, std::shared_ptr<QMap<QString, QString>> values) {
    static const QStringList properties = player::infoProperties();
    if (!s_.isOpen() || !infoOpen_) return;
    if (index == properties.size()) {
        infoValues_ = *values;
        emit infoChanged();
        return;
    }
    QPointer<LiveOverlay> self(this);
    s_.mediaPlayer()->property(properties[index],
                               [self, index, values](tl::expected<QString, QString> value) {
                                   if (!self) return;
                                   if (value) values->insert(properties[index], *value);
                                   self->readInfo(index + 1, values);
                               });
}

QVariantList LiveOverlay::infoRows() const {
    QVariantList out;
    for (const player::InfoRow& row : player::infoRows(infoValues_))
        out.push_back(QVariantMap{{"label", row.label},
                                  {"value", row.value},
                                  {"warn", row.warn},
                                  {"accent", row.accent}});
    return out;
}

} // namespace vt::livetv
