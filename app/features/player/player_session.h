#pragma once
// PlayerSession: the playback session of one player screen. It configures and opens the media
// player, works out where playback starts, reports playback and saves progress, handles the
// end of the video, replaces a stream that doesn't start (at most three others), offers the
// next episode, skips segments, applies the remembered subtitle and night mode, keeps the
// delays, and shows a local torrent's peers while it buffers.
//
// Everything runs on the GUI thread. Every step that follows a wait (a core reply, a timer, a
// property read) first checks that the session is still open; close() releases it in a fixed
// order. The media player, the core, the clock, the host and the best-stream starter are
// passed in; tests use fakes of each.
//
// QML: the view reads the properties below; PlayerSurface { source: session.player }.

#include "best_stream.h"
#include "input_env.h"
#include "media_player.h"
#include "player_host.h"
#include "player_rules.h"
#include "player_view.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

class PlayerRoute;

namespace vt::player {

// The error view's line for a stream that stopped after it had begun.
inline constexpr const char* kStreamLost = "The source stopped sending the video";
// The note when a failed source is replaced by the next one.
inline constexpr const char* kTryingNext = "That source didn't answer; trying the next one.";

struct PlayerEnv {
    vt::input::CoreLink& core;
    vt::input::InputClock& clock;
    PlayerHost& host;
    BestStreamStarter bestStream;
    std::function<std::unique_ptr<MediaPlayer>()> makePlayer;
    // The hidden libmpv players of the automatic sync; none: no sync.
    std::function<std::unique_ptr<MediaPlayer>()> makeDecoder = nullptr;
};

class PlayerSession : public QObject, private MediaPlayer::Listener {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Sessions are made by Players.open.")
    Q_PROPERTY(QObject* player READ playerObject NOTIFY playerChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY changed)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY changed)
    Q_PROPERTY(qint64 bufferMs READ bufferMs NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY changed)
    Q_PROPERTY(QVariant status READ statusValue NOTIFY changed)
    Q_PROPERTY(QVariant torrentStatus READ torrentStatusValue NOTIFY changed)
    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY changed)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
    Q_PROPERTY(bool upNextOpen READ upNextOpen NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(bool skipShowing READ skipShowing NOTIFY changed)
    Q_PROPERTY(bool pauseScreen READ pauseScreen NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool info READ info NOTIFY changed)
    Q_PROPERTY(double subDelay READ subDelay NOTIFY changed)
    Q_PROPERTY(double audioDelay READ audioDelay NOTIFY changed)
    // The overlay, its controls and the views over the picture (player_controls.cpp).
    Q_PROPERTY(bool overlayVisible READ overlayVisible NOTIFY changed)
    Q_PROPERTY(QString slot READ slot NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool boosted READ boosted NOTIFY changed)
    Q_PROPERTY(double playbackRate READ playbackRate NOTIFY changed)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY changed)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(QVariantList controls READ controls NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(QString boostText READ boostText NOTIFY changed)
    Q_PROPERTY(QString titleLine READ titleLine NOTIFY changed)
    Q_PROPERTY(QString streamLine READ streamLine NOTIFY changed)
    Q_PROPERTY(QVariantList chapterStarts READ chapterStarts NOTIFY changed)
    Q_PROPERTY(QVariantList segmentMarks READ segmentMarks NOTIFY changed)
    Q_PROPERTY(QVariantList audioChoices READ audioChoices NOTIFY changed)
    Q_PROPERTY(QVariantList subtitleChoices READ subtitleChoices NOTIFY changed)
    Q_PROPERTY(QVariantList addonChoices READ addonChoices NOTIFY changed)
    Q_PROPERTY(QVariantList speedChoices READ speedChoices NOTIFY changed)
    Q_PROPERTY(QVariantList chapterChoices READ chapterChoices NOTIFY changed)
    Q_PROPERTY(QString speedButton READ speedButton NOTIFY changed)
    Q_PROPERTY(QVariantList infoRows READ infoRowList NOTIFY changed)
    Q_PROPERTY(bool infoShown READ infoShown NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLineText NOTIFY changed)
    // The title's content warnings show over a film or episode (not a notice clip, not a cloud
    // file) that plays without an error, unless the setting is off.
    Q_PROPERTY(bool warningsShown READ warningsShown NOTIFY changed)
    Q_PROPERTY(QJsonObject titleMeta READ titleMeta CONSTANT)
    Q_PROPERTY(QString skipText READ skipText NOTIFY changed)
    Q_PROPERTY(bool upNextShown READ upNextShown NOTIFY changed)
    Q_PROPERTY(QVariantMap upNext READ upNextView NOTIFY changed)
    Q_PROPERTY(bool pauseShown READ pauseShown NOTIFY changed)
    Q_PROPERTY(QVariantMap pauseView READ pauseView NOTIFY changed)

  public:
    PlayerSession(PlayerEnv env, PlayerRoute* route, QObject* parent = nullptr);
    ~PlayerSession() override;

    // Opening and closing the screen; each runs once.
    void start();
    Q_INVOKABLE void close();
    bool isOpen() const { return open_; }

    // The session's operations.
    void openMedia();
    void report();
    void save(bool ended = false);
    void onError(const QString& error);
    Q_INVOKABLE void exit();
    Q_INVOKABLE void settingsChanged();
    Q_INVOKABLE void fullscreenChanged() { emit changed(); }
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

    // Subtitles, audio, night mode, delays.
    void applyRememberedSubtitle();
    void pickAddonSubtitle(const QJsonObject& entry, bool remember = true);
    void readAudioCodec();
    void applyNightMode(std::function<void()> done = nullptr);
    Q_INVOKABLE void toggleNightMode();
    Q_INVOKABLE void setSubDelay(double seconds);
    Q_INVOKABLE void setAudioDelay(double seconds);
    Q_INVOKABLE void setVolume(double volume);

    // The overlay and the input (player_controls.cpp).
    Q_INVOKABLE void poke();
    Q_INVOKABLE void hideControls();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekBy(int seconds);
    Q_INVOKABLE void seekTo(qint64 ms);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void setRate(double rate);
    Q_INVOKABLE void setDialogOpen(bool open);
    Q_INVOKABLE void select(const QString& slot);
    Q_INVOKABLE void showNote(const QString& text, bool stay = false);
    Q_INVOKABLE void toggleInfo();
    Q_INVOKABLE void toggleFullscreen();
    // A key event of the screen's focus item; true when handled. inControls: a control of the
    // overlay has the keyboard focus.
    Q_INVOKABLE bool key(int key, bool press, bool repeat, bool inControls);
    Q_INVOKABLE bool onBack();
    bool onRemote(vt::input::RemoteCommand command);
    void navigate(vt::input::RemoteCommand command);
    QList<QStringList> rows() const;
    ControlState controlState() const;
    // The menus' choices.
    Q_INVOKABLE void chooseAudio(const QString& id);
    Q_INVOKABLE void chooseSubtitle(const QString& id);
    Q_INVOKABLE void chooseAddon(int index);
    Q_INVOKABLE void chooseChapter(int index);
    int chapterIndex() const;
    QList<Track> trackChoices(const QString& type) const;
    bool hasSubtitles() const;
    // The Timing dialog and the automatic sync.
    Q_INVOKABLE QString timingText(double seconds) const { return timingValue(seconds); }
    Q_INVOKABLE QString formatTime(qint64 ms) const { return vt::player::fmt(ms); }
    Q_INVOKABLE bool canAutoSync() const { return addonSubtitleUrl_ && !syncing_; }
    Q_INVOKABLE void autoSync();
    void showPauseScreen();
    // The stream information panel's values, as the last reading left them.
    const QMap<QString, QString>& infoValues() const { return infoValues_; }

    // Control slots this session acts on ("back", "play", "skip", …); false for the others.
    Q_INVOKABLE bool activate(const QString& slot);
    void watchTorrent();
    void matchRefreshRate();
    bool isTorrent() const { return isLocalTorrent(url_); }

    // State, for the view and the tests.
    QObject* playerObject() const;
    qint64 positionMs() const { return positionUs_ / 1000; }
    qint64 durationMs() const { return durationUs_ / 1000; }
    qint64 bufferMs() const { return bufferUs_ / 1000; }
    bool playing() const { return playing_; }
    bool buffering() const { return buffering_; }
    double volume() const { return volume_; }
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
    bool pauseScreen() const { return pauseScreen_; }
    bool controlsVisible() const { return controlsVisible_; }
    bool info() const { return info_; }
    double subDelay() const { return subDelay_; }
    double audioDelay() const { return audioDelay_; }
    QString url() const { return url_; }
    QStringList failedUrls() const { return failedUrls_; }
    bool ended() const { return ended_; }
    bool handedOff() const { return handedOff_; }
    std::optional<QJsonObject> next() const { return next_; }
    const QList<Segment>& segments() const { return segments_; }
    const QList<Chapter>& chapters() const { return chapters_; }
    QString audioCodec() const { return audioCodec_.value_or(QString()); }
    bool isPlaceholder() const { return vt::player::isPlaceholder(durationUs_); }
    bool inPip() const;
    bool isSeries() const;

    bool overlayVisible() const { return controlsVisible_ || !playing_ || error_; }
    QString slot() const { return slot_.value_or(QString()); }
    QString note() const { return note_.value_or(QString()); }
    bool boosted() const { return boosted_; }
    double playbackRate() const { return playbackRate_; }
    bool dialogOpen() const { return dialogOpen_; }
    bool syncing() const { return syncing_; }
    std::optional<QJsonObject> currentVideo() const { return currentVideo_; }
    std::optional<QString> description() const { return description_; }
    QVariantList controls() const;
    QString timeText() const;
    QString boostText() const { return volume_ > 100 ? boostLabel(volume_) : QString(); }
    QString titleLine() const;
    QString streamLine() const;
    QVariantList chapterStarts() const;
    QVariantList segmentMarks() const;
    QVariantList audioChoices() const;
    QVariantList subtitleChoices() const;
    QVariantList addonChoices() const;
    QVariantList speedChoices() const;
    QVariantList chapterChoices() const;
    QString speedButton() const;
    QVariantList infoRowList() const;
    bool infoShown() const { return info_ && !error_; }
    bool warningsShown() const;
    QJsonObject titleMeta() const;
    QString errorLineText() const {
        // Another source was opened and failed too only when more than the first one failed.
        return error_ ? errorLine(*error_, failedUrls_.size() > 1) : QString();
    }
    QString skipText() const;
    bool upNextShown() const { return upNextOpen_ && next_ && !error_; }
    QVariantMap upNextView() const;
    bool pauseShown() const { return pauseScreen_ && !playing_ && !error_; }
    QVariantMap pauseView() const;

  signals:
    void changed();
    void playerChanged();
    // The view opens the menu of a slot ("audio", "subtitles", "speed", "chapters").
    void menuRequested(const QString& slot);
    // The view shows the Timing dialog.
    void timingRequested();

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

    MediaPlayer& player();
    void configure(int step);
    void startPlayback();
    void loadExtras();
    void extrasSubtitles();
    void onMedia(const QJsonValue& value);
    void reportTick();
    void applySubtitleStyle();
    void spaceDown();
    void spaceUp();
    void readInfo();
    void infoRead(int index, std::shared_ptr<QMap<QString, QString>> values, int generation);
    void watchInfo();
    bool shortcut(int key, bool repeat);
    void upNextCheck();
    void upNextTick();
    void finishPlayNext(const QJsonObject& answer);
    void autoSkip();
    void readChapter(int index, int count, std::shared_ptr<QList<ChapterRead>> read);
    void chaptersRead(const QList<ChapterRead>& read);
    void restartAudio();
    void pickedRemembered(const QString& language);
    bool startedFullscreen();
    void showControls();
    void stopTimer(int& id);
    std::shared_ptr<PendingStart> askNextStart();
    QJsonObject titleArgs() const;
    QJsonValue episodeLabel() const;
    QString settingText(const QString& key, const QString& fallback) const;
    bool settingBool(const QString& key, bool fallback) const;
    qint64 settingInt(const QString& key, qint64 fallback) const;

    PlayerEnv env_;
    QPointer<PlayerRoute> route_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    bool open_ = false;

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
    bool playing_ = false;
    bool buffering_ = true;
    double volume_ = 100;

    std::optional<QString> error_;
    std::optional<QString> status_;
    QStringList failedUrls_;
    bool ended_ = false;
    bool handedOff_ = false;
    std::optional<int> windowToken_; // the mini window's, which this session never opens
    int remoteHandler_ = 0;
    int reportTimer_ = 0;
    int torrentTimer_ = 0;
    int pauseTimer_ = 0;
    int upNextTimer_ = 0;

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

    // Subtitles and audio.
    QJsonArray addonSubtitles_;
    bool subtitlesLoaded_ = false;
    std::optional<QString> addonSubtitleUrl_;
    bool rememberedApplied_ = false;
    double subDelay_ = 0;
    double audioDelay_ = 0;
    std::optional<bool> nightApplied_;
    std::optional<QString> audioCodec_;

    std::optional<QString> torrentStatus_;
    bool controlsVisible_ = true;
    bool pauseScreen_ = false;
    bool info_ = false;

    // The overlay and the input.
    std::optional<QString> slot_;
    int hideTimer_ = 0;
    bool dialogOpen_ = false;
    std::optional<QString> note_;
    int noteTimer_ = 0;
    double playbackRate_ = 1.0;
    double rateBeforeBoost_ = 1.0;
    bool boosted_ = false;
    int spaceTimer_ = 0;
    int reportSoon_ = 0;
    bool syncing_ = false;
    int infoTimer_ = 0;
    int infoGeneration_ = 0;
    QMap<QString, QString> infoValues_;
    std::optional<QJsonObject> currentVideo_;
    std::optional<QString> description_;
};

} // namespace vt::player
