#pragma once
// PlayerParty: the player's part in a watch party, beside its session. The party control and T
// open the party dialog (outside a party, or with the chat open) or dock the chat; new chat
// messages show as notes while the chat is closed. A guest's player follows the host: it moves
// on to the host's video (with a note), seeks when more than 2.5 s apart, and plays or pauses
// with the host, never while buffering or before the duration is known. A host's player reports
// every 2 s and with each of its reports while it knows the duration, and once with playing
// false when it closes, unless the video was handed on.
//
// QML: PlayerPartyControl.qml beside the player screen (a player extension the shell registers).

#include "features/player/playback_session.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vt::party {

class WatchParty;

// The control the player screen makes beside itself (player/player_extensions.h).
inline constexpr const char* kPlayerPartyControl = "features/party/PlayerPartyControl.qml";

inline constexpr qint64 kPartyReportMs = 2000;
inline constexpr double kFollowGapSeconds = 2.5;

class PlayerParty : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        vt::player::PlaybackSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool chatOpen READ chatOpen NOTIFY chatOpenChanged)

  public:
    using PlaybackSession = player::PlaybackSession;
    using MediaPlayer = player::MediaPlayer;

    explicit PlayerParty(QObject* parent = nullptr) : QObject(parent) {}
    ~PlayerParty() override;

    // The party followed; without one, the session's env's.
    void setParty(WatchParty* party) { party_ = party; }
    PlaybackSession* session() const { return session_; }
    void setSession(PlaybackSession* session);

    // The party control and T: true when the party dialog is to be shown (the player then
    // counts it as an open dialog until dialogClosed), false when the chat was docked.
    Q_INVOKABLE bool openParty();
    Q_INVOKABLE void dialogClosed();
    Q_INVOKABLE void closeChat();
    bool chatOpen() const { return chatOpen_; }
    bool followingHost() const { return followingHost_; }

  signals:
    void sessionChanged();
    void chatOpenChanged();

  private:
    WatchParty& party();
    void membershipChanged();
    void partyChanged();
    void messagesChanged();
    void hostReport();
    void closing();

    QPointer<PlaybackSession> session_;
    WatchParty* party_ = nullptr;
    bool chatOpen_ = false;
    bool followingHost_ = false;
    qsizetype seenMessages_ = 0;
    int reportTimer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vt::party
