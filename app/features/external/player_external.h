#pragma once
// PlayerExternal: the player's outside-player and download controls. begin() pauses, marks a
// dialog open and asks for the outside players; `pick` then hands them to the screen, which shows
// the picker (nothing comes once the session has closed). picked() takes the chosen player's id
// (or null: the controls show again and the video plays on if the picker paused it), saves, hands
// the session off and puts in place of the player's route its copy for that player, at the player's
// position: the stream the route was opened with, also after a fallback, since the outside program
// starts it afresh. download() queues the stream now playing and shows the answer as a note;
// playback goes on.
//
// QML: PlayerExternalControl.qml beside the player screen.

#include "features/player/playback_session.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vt::external {

class PlayerExternal : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        vt::player::PlaybackSession* session READ session WRITE setSession NOTIFY sessionChanged)

  public:
    explicit PlayerExternal(QObject* parent = nullptr) : QObject(parent) {}

    vt::player::PlaybackSession* session() const { return session_; }
    void setSession(vt::player::PlaybackSession* session);

    Q_INVOKABLE void begin();
    // The picker's answer: a player id, or null when it was cancelled.
    Q_INVOKABLE void picked(const QVariant& player);
    // Only where the player offers the download control.
    Q_INVOKABLE void download();

  signals:
    void sessionChanged();
    // The players to offer, in the picker's order.
    void pick(const QVariantList& players);

  private:
    QPointer<vt::player::PlaybackSession> session_;
};

} // namespace vt::external
