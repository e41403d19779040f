#pragma once
// PlayerCast: the player's cast control. begin() refuses a local torrent stream and a file on
// this PC with their notes, else pauses and marks a dialog open so the screen shows the device
// picker; picked() takes the receiver (or null: the controls show again), saves, hands the
// session off and puts a CastRoute in place of the player's route: the stream now playing (a
// fallback's when one replaced the route's), at the player's position.
//
// QML: PlayerCastControl.qml beside the player screen (a player extension the shell registers),
// which shows the picker in the screen's dialogs.

#include "features/player/playback_session.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vt::cast {

// The control the player screen makes beside itself (player/player_extensions.h).
inline constexpr const char* kPlayerCastControl = "features/cast/PlayerCastControl.qml";

inline constexpr const char* kTorrentCastNote =
    "Torrents playing through Vantrel can't be cast. A debrid source can.";
inline constexpr const char* kLocalCastNote =
    "Downloaded videos and files on this PC can't be cast.";

class PlayerCast : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        vt::player::PlaybackSession* session READ session WRITE setSession NOTIFY sessionChanged)

  public:
    using PlaybackSession = player::PlaybackSession;

    explicit PlayerCast(QObject* parent = nullptr) : QObject(parent) {}

    PlaybackSession* session() const { return session_; }
    void setSession(PlaybackSession* session);

    // True when the picker is to be shown.
    Q_INVOKABLE bool begin();
    // The picker's answer: a receiver object, or null when it was cancelled.
    Q_INVOKABLE void picked(const QVariant& device);

  signals:
    void sessionChanged();

  private:
    QPointer<PlaybackSession> session_;
};

} // namespace vt::cast
