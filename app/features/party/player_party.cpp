/*
 * Ties one playback session to the watch party. A host's session reports its route, position and
 * play state on a timer, when playing changes and on closing; a guest's session follows the host's
 * video, position and play state. Chat lines and the party dialog go through the session's
 * overlay. The session has to be set first, since the party is found through its environment.
 */
#include "features/party/player_party.h"

#include "features/party/watch_party.h"
#include "features/streams/player_route.h"

#include <cmath>

namespace vt::party {

// The timer's callback holds this object, so it must be stopped before the object goes.
PlayerParty::~PlayerParty() {
    *alive_ = false;
    if (session_) session_->stopTimer(reportTimer_);
}

WatchParty& PlayerParty::party() {
    if (!party_) party_ = &WatchParty::of(session_->env());
    return *party_;
}

void PlayerParty::setSession(PlaybackSession* session) {
    if (session_ || !session) return; // one session for the control's life
    session_ = session;
    auto& p = party();
    // Messages already in the chat count as seen, so joining a running party doesn't bring up an
    // old line as a note.
    seenMessages_ = p.messageList().size();
    connect(&p, &WatchParty::membershipChanged, this, &PlayerParty::membershipChanged);
    connect(&p, &WatchParty::partyChanged, this, &PlayerParty::partyChanged);
    connect(&p, &WatchParty::messagesChanged, this, &PlayerParty::messagesChanged);
    connect(session, &PlaybackSession::closing, this, &PlayerParty::closing);
    // A host's player also reports with each of the session's own reports.
    connect(session, qOverload<>(&PlaybackSession::playingChanged), this, [this] {
        if (party().isHost()) hostReport();
    });
    // The connections above report only later changes, so this takes in a membership that already
    // exists.
    membershipChanged();
    emit sessionChanged();
}

void PlayerParty::membershipChanged() {
    if (!session_ || !session_->isOpen()) return;
    auto& p = party();
    session_->overlay().setInParty(p.inParty());
    if (p.isHost() && !reportTimer_) {
        reportTimer_ =
            session_->env().clock.startTimer(kPartyReportMs, true, [this] { hostReport(); });
    } else if (!p.isHost()) {
        session_->stopTimer(reportTimer_);
    }
}

void PlayerParty::hostReport() {
    // Until the length is known there is no position worth sending to the guests.
    if (!session_ || !session_->isOpen() || session_->durationUs() <= 0) return;
    party().report(session_->route(), session_->positionUs() / 1000, session_->playing());
}

void PlayerParty::closing() {
    if (!session_) return;
    session_->stopTimer(reportTimer_);
    // The last report says not playing, which pauses the guests. After a hand-off it is skipped,
    // so they aren't paused.
    if (party().isHost() && !session_->handedOff() && session_->durationUs() > 0)
        party().report(session_->route(), session_->positionUs() / 1000, false);
}

// Returns true when the dialog is to open. In a party the first call opens the chat and returns
// false; a second, with the chat open, returns true.
bool PlayerParty::openParty() {
    if (!session_ || !session_->isOpen()) return false;
    if (!party().inParty() || chatOpen_) {
        session_->overlay().setDialogOpen(true);
        return true;
    }
    chatOpen_ = true;
    session_->overlay().setChatOpen(true);
    emit chatOpenChanged();
    return false;
}

void PlayerParty::dialogClosed() {
    if (!session_ || !session_->isOpen()) return;
    session_->overlay().setDialogOpen(false);
    session_->overlay().poke();
}

void PlayerParty::closeChat() {
    if (!chatOpen_) return;
    chatOpen_ = false;
    if (session_) session_->overlay().setChatOpen(false);
    emit chatOpenChanged();
}

void PlayerParty::messagesChanged() {
    if (!session_ || !session_->isOpen()) return;
    const QJsonArray& list = party().messageList();
    // A note appears only for a list that has grown while the chat is closed, and shows just the
    // newest line if several came at once.
    if (!chatOpen_ && list.size() > seenMessages_ && !list.isEmpty()) {
        const QJsonObject newest = list.last().toObject();
        const QString from = newest.value("from").toString();
        const QString text = newest.value("text").toString();
        session_->overlay().showNote(from.isEmpty() ? text : from + ": " + text);
    }
    seenMessages_ = list.size();
}

void PlayerParty::partyChanged() {
    if (!session_ || !session_->isOpen()) return;
    auto& p = party();
    const auto& state = p.partyObject();
    if (!p.inParty() || p.isHost() || !state) return;
    if (!session_->onTop() || session_->inPip() || session_->inMiniWindow()) return;
    const QJsonValue video = state->value("video");
    if (video.isObject() &&
        video.toObject().value("videoId").toString() != session_->route().videoId) {
        // Further party states can arrive while the move is under way and must not start it again.
        if (followingHost_) return;
        followingHost_ = true;
        session_->markHandedOff();
        const QJsonValue label = video.toObject().value("episodeLabel");
        const QString what = label.isString() && !label.toString().isEmpty()
                                 ? label.toString()
                                 : QStringLiteral("another video");
        session_->overlay().showNote("The host moved on to " + what + QString::fromUtf8("…"), true);
        std::weak_ptr<bool> alive = alive_;
        p.playPartyVideo({}, [this, alive](std::optional<QString> error) {
            // The answer may come after this object is gone, hence the weak pointer. Without an
            // error the flags stay set, as the move went through.
            if (alive.expired() || !error || !session_) return;
            // Still on this video: closing it must restore what a hand-off leaves alone.
            followingHost_ = false;
            session_->clearHandedOff();
            if (session_->isOpen()) session_->overlay().showNote(*error);
        });
        return;
    }
    MediaPlayer* media = session_->media();
    if (!media || session_->durationUs() <= 0 || session_->buffering()) return;
    if (const auto host = p.hostPosition()) {
        const double here = double(session_->positionUs()) / 1e6;
        // Small gaps are left alone to avoid constant seeking. The host's position is in seconds
        // and seek takes milliseconds, so 65.25 becomes 65250.
        if (std::abs(*host - here) > kFollowGapSeconds) media->seek(std::llround(*host * 1000));
    }
    const bool hostPlaying = state->value("playing").toBool();
    if (hostPlaying != session_->playing()) hostPlaying ? media->play() : media->pause();
}

} // namespace vt::party
