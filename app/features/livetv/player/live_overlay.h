#pragma once
// LiveOverlay: the live player's face. The control bar and when it hides, the channel list,
// the notes, the stream information panel's readings, and the keys, remote commands and Back
// of the full view. Made and owned by a LiveSession, whose life it shares.

#include "features/player/stream_info.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vt::input {
enum class RemoteCommand;
}

namespace vt::livetv {

class LiveSession;

class LiveOverlay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The overlay belongs to a session.")
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(bool listOpen READ listOpen NOTIFY listOpenChanged)
    Q_PROPERTY(bool infoOpen READ infoOpen NOTIFY infoChanged)
    Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY infoChanged)
    Q_PROPERTY(QString noteText READ noteText NOTIFY noteChanged)
    Q_PROPERTY(QString keyHints READ keyHintsText NOTIFY keyHintsChanged)

  public:
    explicit LiveOverlay(LiveSession& session);

    // What the session tells the overlay.
    void started();
    void closed();

    // A key of the full view (down or repeat); true when it was handled.
    Q_INVOKABLE bool key(int key, const QString& text, bool autoRepeat);
    bool onRemote(input::RemoteCommand command);
    Q_INVOKABLE bool onBack();
    Q_INVOKABLE void poke();
    void note(const QString& text);
    Q_INVOKABLE void toggleFullscreen();
    Q_INVOKABLE void closeInfo();
    Q_INVOKABLE void closeList();
    // The list closes without moving the focus (a channel was picked from it).
    void hideList();
    // The video goes to the mini player: the list and the panel close.
    void leaveForMini();

    // The binding tables' rows (live_overlay.cpp); true when they acted.
    bool zapUp();
    bool zapDown();
    bool openList();
    bool togglePlay();
    bool seekBack();
    bool seekForward();
    bool fullscreenKey();
    bool toggleInfo();
    bool cycleSubs();
    bool toggleFavorite();

    bool controlsVisible() const { return controlsVisible_; }
    bool listOpen() const { return listOpen_; }
    bool infoOpen() const { return infoOpen_; }
    QVariantList infoRows() const;
    QString noteText() const { return noteText_; }
    QString keyHintsText() const;

  signals:
    void controlsVisibleChanged();
    void listOpenChanged();
    void infoChanged();
    void noteChanged();
    void keyHintsChanged();

  private:
    void setListOpen(bool open);
    void setInfoOpen(bool open);

    LiveSession& s_;
    int remoteId_ = 0;
    bool controlsVisible_ = true;
    bool listOpen_ = false;
    bool infoOpen_ = false;
    int hideTimer_ = 0, noteTimer_ = 0;
    QString noteText_;
    player::StreamInfo info_;
};

} // namespace vt::livetv
