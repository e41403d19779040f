#pragma once
// MiniPlayer: keep watching while browsing. Entering the corner moves the player's route into
// the navigation's picture-in-picture slot, so Vantrel's window shows it small in a corner, and
// hands the video to the core's mini window ("pipwin.open"), a window of its own that plays on
// when Vantrel's is covered. While the mini window holds the video the main player stays paused
// and the corner shows a card that mirrors the window ("pipWindow" reports); when it can't open,
// the video plays on in the corner view. When the mini window ends, the player takes the video
// back at the position it reached and acts on the reason: back to the full player ("back"),
// the next episode or the end ("ended"), the source's failure ("error"), or away ("closed").
//
// Made and owned by a PlaybackSession, whose life it shares; GUI thread only.
//
// QML: session.mini.cornerView / card / cardLine / pauseLabel / progress, and its invokables.

#include "features/player/property_notifier.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vt::player {

class PlaybackSession;

// The notes of the corner.
inline constexpr const char* kWindowDidntOpen =
    "The mini window didn't open, so the video stays in Vantrel's corner";
inline constexpr const char* kWindowCouldntPlay =
    "The mini window couldn't play this source, so it's back here";

class MiniPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The mini player belongs to a session.")
    Q_PROPERTY(bool inCorner READ inCorner NOTIFY inCornerChanged)
    Q_PROPERTY(bool windowOpen READ windowOpen NOTIFY windowOpenChanged)
    Q_PROPERTY(bool cornerView READ cornerView NOTIFY cornerViewChanged)
    Q_PROPERTY(bool card READ card NOTIFY cardChanged)
    Q_PROPERTY(QString cardLine READ cardLine NOTIFY cardLineChanged)
    Q_PROPERTY(QString pauseLabel READ pauseLabel NOTIFY pauseLabelChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

  public:
    explicit MiniPlayer(PlaybackSession& session);

    // The pip control, the P key and the pip slot. Nothing while an error shows, while the
    // mini window holds the video, or when already in the corner.
    Q_INVOKABLE void enter();
    // The corner view's buttons: "Full size" (and a double click), "Close", "Pause"/"Play".
    Q_INVOKABLE void fullSize();
    Q_INVOKABLE void closeCorner();
    Q_INVOKABLE void togglePlay();
    // The card's buttons: they only ask the core; the effects come back as reports.
    Q_INVOKABLE void cardPause();
    Q_INVOKABLE void cardBack();
    Q_INVOKABLE void cardStop();

    // What the session tells the mini player.
    void started();

    // The mini window holds the video: the main player's position and playing are ignored.
    bool holds() const { return token_.has_value(); }
    std::optional<qint64> token() const { return token_; }
    // The "pipwin.open" arguments, read from the main player (asynchronous reads), then done.
    void windowArguments(std::function<void(QJsonObject)> done);

    bool inCorner() const;
    bool windowOpen() const { return holds(); }
    bool cornerView() const { return inCorner() && !holds(); }
    bool card() const { return inCorner() && holds(); }
    QString cardLine() const;
    QString pauseLabel() const;
    double progress() const;

    PropertyNotifier& notifier() { return notifier_; }
    const PropertyNotifier::Group& positionGroup() const { return positionGroup_; }

  signals:
    void inCornerChanged();
    void windowOpenChanged();
    void cornerViewChanged();
    void cardChanged();
    void cardLineChanged();
    void pauseLabelChanged();
    void progressChanged();

  private:
    // Answers whether the mini window opened.
    void openWindow(std::function<void(bool)> done);
    void readProperties(int index, std::shared_ptr<QMap<QString, QString>> read,
                        std::function<void(QJsonObject)> done);
    void onWindow(const QJsonValue& value);
    void closedWindow(const QJsonObject& report);
    void backToFront();

    PlaybackSession& s_;
    PropertyNotifier notifier_;
    PropertyNotifier::Group positionGroup_;
    std::optional<qint64> token_;
    bool entering_ = false; // an open is on its way
};

} // namespace vt::player
