#pragma once
// PlayerOverlay: the player screen's face. The controls overlay and when it hides, the control
// row and its navigation rows, keys, remote commands and Back, the notes, the stream
// information panel's readings, the pause screen, and the menus and the Timing dialog it asks
// the view to open. Made and owned by a PlaybackSession, whose life it shares.

#include "features/player/owned_timer.h"
#include "features/player/player_rules.h"
#include "features/player/player_view.h"
#include "features/player/property_notifier.h"
#include "features/player/stream_info.h"
#include "input/remote_command.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vt::player {

class PlaybackSession;

class PlayerOverlay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The overlay belongs to a session.")
    Q_PROPERTY(bool overlayVisible READ overlayVisible NOTIFY overlayVisibleChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(QString slot READ slot NOTIFY slotChanged)
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)
    Q_PROPERTY(bool boosted READ boosted NOTIFY boostedChanged)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogOpenChanged)
    Q_PROPERTY(QVariantList controls READ controls NOTIFY controlsChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)
    Q_PROPERTY(bool info READ info NOTIFY infoChanged)
    Q_PROPERTY(QVariantList infoRows READ infoRowList NOTIFY infoRowsChanged)
    Q_PROPERTY(bool infoShown READ infoShown NOTIFY infoShownChanged)
    Q_PROPERTY(bool pauseScreen READ pauseScreen NOTIFY pauseScreenChanged)
    Q_PROPERTY(bool pauseShown READ pauseShown NOTIFY pauseShownChanged)
    Q_PROPERTY(QVariantMap pauseView READ pauseView NOTIFY pauseViewChanged)
    Q_PROPERTY(bool chatOpen READ chatOpen NOTIFY chatOpenChanged)

  public:
    explicit PlayerOverlay(PlaybackSession& session);

    Q_INVOKABLE void poke();
    Q_INVOKABLE void hideControls();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekBy(int seconds);
    Q_INVOKABLE void seekTo(qint64 ms);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void setDialogOpen(bool open);
    Q_INVOKABLE void select(const QString& slot);
    Q_INVOKABLE void showNote(const QString& text, bool stay = false);
    Q_INVOKABLE void toggleInfo();
    Q_INVOKABLE void toggleFullscreen();
    // The watch party's chat is docked: keys and remote commands go to it, Back closes it.
    Q_INVOKABLE void setChatOpen(bool open);
    bool chatOpen() const { return chatOpen_; }
    // The party control shows this PC's membership (its dot and tooltip).
    void setInParty(bool inParty);
    // A key event of the screen's focus item; true when handled. inControls: a control of the
    // overlay has the keyboard focus.
    Q_INVOKABLE bool key(int key, bool press, bool repeat, bool inControls);
    Q_INVOKABLE bool onBack();
    bool onRemote(vt::input::RemoteCommand command);
    void navigate(vt::input::RemoteCommand command);
    QList<QStringList> rows() const;
    ControlState controlState() const;
    // Control slots this overlay acts on ("back", "play", "skip", …); false for the others.
    Q_INVOKABLE bool activate(const QString& slot);
    // The Timing dialog's texts.
    Q_INVOKABLE QString timingText(double seconds) const { return timingValue(seconds); }
    Q_INVOKABLE QString formatTime(qint64 ms) const { return vt::player::fmt(ms); }
    void showPauseScreen();
    // The video goes to the corner: the panel and the pause screen close, the controls stop
    // hiding by themselves.
    void leaveForCorner();
    // The stream information panel's values, as the last reading left them.
    const QMap<QString, QString>& infoValues() const { return infoReader_.values(); }

    // What the session tells the overlay.
    void started();
    void closed();
    void playingChanged(bool playing);

    // The binding tables' rows (player_overlay.cpp); true when they acted.
    bool playKey();
    bool playCommand();
    bool pauseCommand();
    bool stopCommand();
    bool slower();
    bool faster();
    bool canSkip() const;
    bool skipKey();
    bool hasNext() const;
    bool nextKey();
    bool nextCommand();
    bool nightKey();
    bool infoKey();
    bool back10();
    bool forward10();
    bool back30();
    bool forward30();
    bool volumeUp();
    bool volumeDown();
    bool subtitlesEarlier();
    bool subtitlesLater();
    bool fullscreenKey();
    bool miniKey();
    bool muteKey();
    bool externalKey();
    bool downloadKey();
    bool partyKey();

    bool overlayVisible() const;
    bool controlsVisible() const { return controlsVisible_; }
    QString slot() const { return slot_.value_or(QString()); }
    QString note() const { return note_.value_or(QString()); }
    bool boosted() const { return boosted_; }
    bool dialogOpen() const { return dialogOpen_; }
    QVariantList controls() const;
    QString timeText() const;
    bool info() const { return info_; }
    QVariantList infoRowList() const;
    bool infoShown() const;
    bool pauseScreen() const { return pauseScreen_; }
    bool pauseShown() const;
    // The pause screen's texts; empty while it doesn't show.
    QVariantMap pauseView() const;
    std::optional<QJsonObject> currentVideo() const { return currentVideo_; }
    std::optional<QString> description() const { return description_; }

    PropertyNotifier& notifier() { return notifier_; }
    const PropertyNotifier::Group& positionGroup() const { return positionGroup_; }

  signals:
    // The view opens the menu of a slot ("audio", "subtitles", "speed", "chapters").
    void menuRequested(const QString& slot);
    // The view shows the Timing dialog.
    void timingRequested();
    // The cast slot: PlayerCastControl.qml shows the device picker.
    void castRequested();
    // The outside-player slot and O, the download slot and D: PlayerExternalControl.qml.
    void externalRequested();
    void downloadRequested();
    // The party slot and T: PlayerPartyControl.qml opens the party dialog or the chat.
    void partyRequested();
    // Back while the chat is docked.
    void chatCloseRequested();
    void chatOpenChanged();

    void overlayVisibleChanged();
    void controlsVisibleChanged();
    void slotChanged();
    void noteChanged();
    void boostedChanged();
    void dialogOpenChanged();
    void controlsChanged();
    void timeTextChanged();
    void infoChanged();
    void infoRowsChanged();
    void infoShownChanged();
    void pauseScreenChanged();
    void pauseShownChanged();
    void pauseViewChanged();

  private:
    bool speedStepBy(int step);
    bool seekKey(int seconds);
    void spaceDown();
    void spaceUp();
    void watchInfo();

    PlaybackSession& s_;
    PropertyNotifier notifier_;
    PropertyNotifier::Group positionGroup_;
    StreamInfo infoReader_;

    // The overlay's timers, each its own: a restart drops the tick it replaces, and none
    // outlives the overlay.
    OwnedTimer pauseTimer_, hideTimer_, noteTimer_, spaceTimer_, reportSoon_;

    bool controlsVisible_ = true;
    bool pauseScreen_ = false;
    bool info_ = false;
    std::optional<QString> slot_;
    bool dialogOpen_ = false;
    bool chatOpen_ = false;
    bool inParty_ = false;
    std::optional<QString> note_;
    double rateBeforeBoost_ = 1.0;
    bool boosted_ = false;
    std::optional<QJsonObject> currentVideo_;
    std::optional<QString> description_;
};

} // namespace vt::player
