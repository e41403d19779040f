#pragma once
// PlaybackSession: the playback of one player screen. It configures and opens the media player,
// works out where playback starts, reports playback and saves progress, handles the end of the
// video, replaces a stream that doesn't start (at most three others), offers the next episode,
// skips segments, reads the chapters and shows a local torrent's peers while it buffers.
//
// It owns the screen's two other view models: PlayerOverlay (the controls, keys, remote, notes,
// the pause screen and the Timing dialog) and TrackChoices (audio, subtitles, speed, chapters,
// sync, delays, night mode, and the menus). The three share one open/closed life: every step
// that follows a wait (a core reply, a timer, a property read) first checks that the session is
// still open; close() releases it in a fixed order.
//
// Each property has its own NOTIFY signal, sent only when its value changed: a position tick
// re-evaluates only what shows the position. Everything runs on the GUI thread. The media
// player, the best-stream starter and the feature's surroundings (core, clock, navigation,
// host) are passed in; tests use fakes of each.
//
// Later player features stand beside these objects rather than in them: MiniPlayer (the
// corner and the core's mini window) is a third child; the outside players are routes of their
// own that the host opens (this session only hands off), cast and watch party drive a session
// through its public operations.
//
// QML: PlayerSurface { source: session.player }; session.overlay.…, session.tracks.…,
// session.mini.…

#include "features/player/best_stream.h"
#include "features/player/media_player.h"
#include "features/player/mini_player.h"
#include "features/player/owned_timer.h"
#include "features/player/player_overlay.h"
#include "features/player/player_rules.h"
#include "features/player/property_notifier.h"
#include "features/player/track_choices.h"
#include "features/player/track_source.h"
#include "frame/feature_env.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

class PlayerRoute;

namespace vt::player {

// The error view's line for a stream that stopped after it had begun.
inline constexpr const char* kStreamLost = "The source stopped sending the video";
// Said once a session when no sound device opens: the picture plays on.
inline constexpr const char* kNoSound = "No sound output was found.";
// The note when a failed source is replaced by the next one.
inline constexpr const char* kTryingNext = "That source didn't answer; trying the next one.";

// A player screen's surroundings: the feature's env and the player's own makers.
struct PlayerEnv : FeatureEnv {
    BestStreamStarter bestStream;
    std::function<std::unique_ptr<MediaPlayer>()> makePlayer;
    // The hidden libmpv players of the automatic sync; none: no sync.
    std::function<std::unique_ptr<MediaPlayer>()> makeDecoder = nullptr;
};

class PlaybackSession : public QObject, private MediaPlayer::Listener, private TrackSource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Sessions are made by Players.open.")
    Q_PROPERTY(QObject* player READ playerObject NOTIFY playerChanged)
    Q_PROPERTY(vt::player::PlayerOverlay* overlay READ overlayObject CONSTANT)
    Q_PROPERTY(vt::player::TrackChoices* tracks READ tracksObject CONSTANT)
    Q_PROPERTY(vt::player::MiniPlayer* mini READ miniObject CONSTANT)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionMsChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY durationMsChanged)
    Q_PROPERTY(qint64 bufferMs READ bufferMs NOTIFY bufferMsChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)
    Q_PROPERTY(QVariant status READ statusValue NOTIFY statusChanged)
    Q_PROPERTY(QVariant torrentStatus READ torrentStatusValue NOTIFY torrentStatusChanged)
    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY loadingShownChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY loadingTextChanged)
    Q_PROPERTY(bool upNextOpen READ upNextOpen NOTIFY upNextOpenChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(bool skipShowing READ skipShowing NOTIFY skipShowingChanged)
    Q_PROPERTY(QString skipText READ skipText NOTIFY skipTextChanged)
    Q_PROPERTY(bool upNextShown READ upNextShown NOTIFY upNextShownChanged)
    Q_PROPERTY(QVariantMap upNext READ upNextView NOTIFY upNextChanged)
    Q_PROPERTY(QString errorLine READ errorLineText NOTIFY errorLineChanged)
    // The title's content warnings show over a film or episode (not a notice clip, not a cloud
    // file) that plays without an error, unless the setting is off.
    Q_PROPERTY(bool warningsShown READ warningsShown NOTIFY warningsShownChanged)
    Q_PROPERTY(QJsonObject titleMeta READ titleMeta CONSTANT)
    Q_PROPERTY(QString titleLine READ titleLine CONSTANT)
    Q_PROPERTY(QString streamLine READ streamLine NOTIFY streamLineChanged)
    Q_PROPERTY(QVariantList chapterStarts READ chapterStarts NOTIFY chapterStartsChanged)
    Q_PROPERTY(QVariantList segmentMarks READ segmentMarks NOTIFY segmentMarksChanged)

  public:
    PlaybackSession(PlayerEnv env, PlayerRoute* route, QObject* parent = nullptr);
    ~PlaybackSession() override;

    PlayerOverlay& overlay() { return *overlay_; }
    TrackChoices& tracks() { return *tracks_; }
    const PlayerOverlay& overlay() const { return *overlay_; }
    const TrackChoices& tracks() const { return *tracks_; }
    MiniPlayer& mini() { return *mini_; }

    // Opening and closing the screen; each runs once.
    void start();
    Q_INVOKABLE void close();
    bool isOpen() const override { return open_; }

    // The session's operations.
    void openMedia();
    void report();
    void save(bool ended = false);
    void onError(const QString& error);
    Q_INVOKABLE void exit();
    Q_INVOKABLE void settingsChanged();
    // The control bar's height over the picture while it shows (0 when it doesn't): the
    // subtitles sit above it.
    Q_INVOKABLE void liftSubtitles(double barPixels, double viewHeight);
    Q_INVOKABLE void fullscreenChanged() { notifyAll(); }
    Q_INVOKABLE void pipChanged();

    // Up next.
    void openUpNext();
    Q_INVOKABLE void cancelUpNext();
    Q_INVOKABLE void playNext();

    // Segments and chapters.
    void readChapters();
    std::optional<Segment> activeSegment() const;
    bool skipShowing() const;
    void skip(const Segment& segment);

    // What the mini window reports while it holds the video (the main player waits paused):
    // its position, its playing state (reported when it changed), its end.
    void windowPosition(qint64 ms);
    void windowPlaying(bool playing);
    void windowStopped();
    void windowEnded();
    // The next episode starts by itself after this one: one is known, up next wasn't
    // dismissed and the setting is on.
    bool offersNext() const;

    void watchTorrent();
    void matchRefreshRate();
    bool isTorrent() const { return isLocalTorrent(url_); }

    // State, for the views and the tests.
    QObject* playerObject() const;
    qint64 positionMs() const { return positionUs_ / 1000; }
    qint64 durationMs() const { return durationUs_ / 1000; }
    qint64 bufferMs() const { return shownBufferUs_ / 1000; }
    qint64 positionUs() const override { return positionUs_; }
    qint64 durationUs() const override { return durationUs_; }
    bool playing() const { return playing_; }
    bool buffering() const { return buffering_; }
    std::optional<QString> error() const { return error_; }
    std::optional<QString> status() const { return status_; }
    std::optional<QString> torrentStatus() const { return torrentStatus_; }
    QVariant errorValue() const { return error_ ? QVariant(*error_) : QVariant(); }
    QVariant statusValue() const { return status_ ? QVariant(*status_) : QVariant(); }
    QVariant torrentStatusValue() const {
        return torrentStatus_ ? QVariant(*torrentStatus_) : QVariant();
    }
    bool loadingShown() const { return (buffering_ || status_) && !error_; }
    QString loadingText() const;
    bool upNextOpen() const { return upNextOpen_; }
    int countdown() const { return countdown_; }
    QString url() const override { return url_; }
    QString streamTitle() const { return streamTitle_; }
    QString bingeGroup() const { return bingeGroup_; }
    // The cast control handed the stream on: closing leaves the torrent, full screen and rate.
    void markHandedOff() { handedOff_ = true; }
    // A hand-off that didn't happen after all (a watch party's switch that failed).
    void clearHandedOff() { handedOff_ = false; }
    // A picker over the video (a cast device, an outside player): the video waits while it is
    // open; cancelled, it plays on if it was playing before the picker opened.
    void openPicker();
    void pickerClosed(bool chosen);
    const QMap<QString, QString>& headers() const override { return headers_; }
    QStringList failedUrls() const { return failedUrls_; }
    bool ended() const { return ended_; }
    bool handedOff() const { return handedOff_; }
    bool inMiniWindow() const { return mini_->holds(); }
    std::optional<QJsonObject> next() const { return next_; }
    const QList<Segment>& segments() const { return segments_; }
    const QList<Chapter>& chapters() const override { return chapters_; }
    bool isPlaceholder() const;
    bool inPip() const;
    // The session's route is the top of the stack.
    bool onTop() const;
    bool isSeries() const;
    bool warningsShown() const;
    QJsonObject titleMeta() const;
    QString titleLine() const;
    QString streamLine() const;
    QVariantList chapterStarts() const;
    QVariantList segmentMarks() const;
    QString errorLineText() const {
        // Another source was opened and failed too only when more than the first one failed.
        return error_ ? errorLine(*error_, failedUrls_.size() > 1) : QString();
    }
    QString skipText() const;
    bool upNextShown() const { return upNextOpen_ && next_ && !error_; }
    QVariantMap upNextView() const;

    // For the overlay and the track choices: what the three share.
    const PlayerEnv& env() const override { return env_; }
    const PlayerRoute& route() const { return *route_; }
    const PlayerRoute* routePointer() const { return route_; }
    const std::shared_ptr<bool>& alive() const override { return alive_; }
    // The media player; null before the first open and after close.
    MediaPlayer* media() const override { return player_.get(); }
    MediaPlayer& player() override;
    bool startedFullscreen();
    void stopTimer(int& id);
    using TrackSource::settingBool;
    using TrackSource::settingText;
    qint64 settingInt(const QString& key, qint64 fallback) const;
    // Sends the NOTIFY signal of every property of the three objects whose value changed.
    void notifyAll() override;

  private:
    // TrackSource: the rest of what the track choices take.
    SyncEnv syncEnv() const override { return {env_.core, env_.clock, env_.makeDecoder}; }
    QString rememberedTitle() const override;
    void pokeControls() override;
    void menuChosen() override;
    void showNote(const QString& text, bool busy) override;

  signals:
    // close() began: the position, duration and playing state are still the last ones.
    void closing();
    void playerChanged();
    void positionMsChanged();
    void durationMsChanged();
    void bufferMsChanged();
    void playingChanged();
    void bufferingChanged();
    void errorChanged();
    void statusChanged();
    void torrentStatusChanged();
    void loadingShownChanged();
    void loadingTextChanged();
    void upNextOpenChanged();
    void countdownChanged();
    void skipShowingChanged();
    void skipTextChanged();
    void upNextShownChanged();
    void upNextChanged();
    void errorLineChanged();
    void warningsShownChanged();
    void streamLineChanged();
    void chapterStartsChanged();
    void segmentMarksChanged();

  private:
    struct PendingStart; // a best-stream answer that may still be on its way

    // MediaPlayer::Listener
    void positionChanged(qint64 us) override;
    void durationChanged(qint64 us) override;
    void bufferChanged(qint64 us) override;
    void playingChanged(bool playing) override;
    void bufferingChanged(bool buffering) override;
    void volumeChanged(double volume) override;
    void tracksChanged(const QList<Track>& tracks) override;
    void currentTrackChanged() override;
    void completed() override;
    void failed(const QString& error) override { onError(error); }
    void soundMissing() override;

    PlayerOverlay* overlayObject() const { return overlay_; }
    TrackChoices* tracksObject() const { return tracks_; }
    MiniPlayer* miniObject() const { return mini_; }
    void notifyPosition();
    void configure(int step);
    void startPlayback();
    void loadExtras();
    void extrasSubtitles();
    void onMedia(const QJsonValue& value);
    void reportTick();
    void applySubtitleStyle();
    void upNextCheck();
    void upNextTick();
    void finishPlayNext(const QJsonObject& answer);
    void autoSkip();
    void readChapter(int index, int count, std::shared_ptr<QList<ChapterRead>> read);
    void chaptersRead(const QList<ChapterRead>& read);
    std::shared_ptr<PendingStart> askNextStart();
    QJsonObject titleArgs() const;
    QJsonValue episodeLabel() const;

    PlayerEnv env_;
    QPointer<PlayerRoute> route_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    bool open_ = false;
    // Children of this object, made in the constructor.
    PlayerOverlay* overlay_ = nullptr;
    TrackChoices* tracks_ = nullptr;
    MiniPlayer* mini_ = nullptr;
    PropertyNotifier notifier_;
    PropertyNotifier::Group positionGroup_;
    PropertyNotifier::Group bufferGroup_;

    // Owned by the session, lazily made.
    std::unique_ptr<MediaPlayer> player_;
    QString url_;
    QMap<QString, QString> headers_;
    QString streamTitle_;
    QString bingeGroup_;
    bool cachedLink_ = false;
    std::optional<qint64> startOverride_;
    std::optional<bool> startedFullscreen_;

    // As last reported by the player.
    qint64 positionUs_ = 0;
    qint64 durationUs_ = 0;
    qint64 bufferUs_ = 0;
    // The buffered extent the seek bar shows. While the viewer has paused it stays where it
    // was: a stream still arriving would redraw the whole screen for each piece, many times a
    // second, with nothing else moving. Playing again shows the extent reached.
    qint64 shownBufferUs_ = 0;
    bool pausedByViewer_ = false;
    bool playing_ = false;
    bool buffering_ = true;
    double subtitleLift_ = 0; // see liftSubtitles

    std::optional<QString> error_;
    std::optional<QString> status_;
    std::optional<QString> torrentStatus_;
    QStringList failedUrls_;
    bool ended_ = false;
    bool soundMissingSaid_ = false;
    bool resumeAfterPicker_ = false;
    bool handedOff_ = false;
    int remoteHandler_ = 0;
    OwnedTimer reportTimer_{env_.clock, this};
    OwnedTimer torrentTimer_{env_.clock, this};
    OwnedTimer upNextTimer_{env_.clock, this};

    // Up next.
    std::optional<QJsonObject> next_;
    bool upNextOpen_ = false;
    bool upNextCancelled_ = false;
    bool startingNext_ = false;
    int countdown_ = 0;
    std::shared_ptr<PendingStart> nextStart_;
    StopStart stopFallback_; // the fallback start under way, if any

    // Segments and chapters.
    QList<Segment> segments_;
    QList<Segment> autoSkipped_;
    bool chaptersRead_ = false;
    QList<Chapter> chapters_;
};

} // namespace vt::player
