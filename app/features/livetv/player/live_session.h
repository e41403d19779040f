#pragma once
// LiveSession: one live route's player, shared by its full view and the mini view in the live
// tab's header, so the stream plays on when the route moves between them. It tunes the
// channel through the core (live, or a past programme from its archive addresses, tried in
// order until one starts), loads the channel's guide, zaps through the route's list and takes
// channel numbers. Its parts: the overlay (LiveOverlay) takes keys, remote commands, Back and
// the information panel; the subtitles (LiveSubtitleModes) run the caption and AI subtitle modes;
// the bar (LiveBar) has the bar's and the channel list's texts; the views (LiveViews) move the
// picture between the full and the mini view; the addresses (LiveAddresses) are tried in turn.
//
// Tunes overlap safely: each has a number and only the newest may set the addresses, the
// error or the guide. Every step after a wait first checks that the session is still open.
// The views only read; the few actions they run are the invokables below and their parts'.
//
// QML: LivePlayers.session(route) gives the route's one session.

#include "features/livetv/live_tv.h"
#include "features/livetv/player/live_addresses.h"
#include "features/livetv/player/live_bar.h"
#include "features/livetv/player/live_overlay.h"
#include "features/livetv/player/live_rules.h"
#include "features/livetv/player/live_subtitle_modes.h"
#include "features/livetv/player/live_timers.h"
#include "features/livetv/player/live_views.h"
#include "features/player/media_player.h"
#include "frame/feature_env.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vt::livetv {

class LiveRoute;

inline constexpr const char* kChannelNotPlaying = "This channel isn't playing right now.";
inline constexpr const char* kProgrammeNotPlaying = "The provider didn't play this programme.";

struct LivePlayerEnv : FeatureEnv {
    std::function<std::unique_ptr<player::MediaPlayer>()> makePlayer;
    // The hidden players that decode a clip's audio.
    std::function<std::unique_ptr<player::MediaPlayer>()> makeDecoder;
};

class LiveSession : public QObject, private player::MediaPlayer::Listener {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Sessions are made by LivePlayers.session.")
    Q_PROPERTY(QObject* player READ playerObject CONSTANT)
    Q_PROPERTY(vt::livetv::LiveOverlay* overlay READ overlayObject CONSTANT)
    Q_PROPERTY(vt::livetv::LiveSubtitleModes* subtitles READ subtitlesObject CONSTANT)
    Q_PROPERTY(vt::livetv::LiveBar* bar READ barObject CONSTANT)
    Q_PROPERTY(vt::livetv::LiveViews* views READ viewsObject CONSTANT)
    // The channel; the bar (LiveBar) has its texts and its place in the route's list.
    Q_PROPERTY(QString channelId READ channelId NOTIFY channelChanged)
    Q_PROPERTY(bool catchup READ catchup NOTIFY channelChanged)
    // How the tune goes.
    Q_PROPERTY(bool buffering READ buffering NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString digits READ digits NOTIFY digitsChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY positionChanged)

  public:
    LiveSession(LivePlayerEnv env, LiveRoute* route, QObject* parent = nullptr);
    ~LiveSession() override;

    // Opening and closing; each runs once.
    void start();
    void close();
    bool isOpen() const { return open_; }

    // Tuning and zapping.
    Q_INVOKABLE void tune();
    void retune();
    void zap(int step);
    Q_INVOKABLE void goTo(const QString& channelId);
    void digit(QChar d);

    // The newest tune's number, and its end (an address opened, or an error): the guide loads
    // and, after a retune, the subtitle mode comes back. An older tune's end does nothing.
    int tuneSeq() const { return tune_.seq; }
    void endTune(int seq, const QString& error = {});

    // The timers of the session and its parts.
    LiveTimers& timers() { return timers_; }

    LiveOverlay& overlay() const { return *overlay_; }
    LiveSubtitleModes& subtitles() const { return *subtitles_; }
    LiveOverlay* overlayObject() const { return overlay_; }
    LiveSubtitleModes* subtitlesObject() const { return subtitles_; }
    LiveBar& bar() const { return *bar_; }
    LiveBar* barObject() const { return bar_; }
    LiveViews& views() const { return *views_; }
    LiveViews* viewsObject() const { return views_; }
    LivePlayerEnv& env() { return env_; }
    LiveTv& tv() const { return tv_; }

    // State, for the views and the tests.
    QObject* playerObject() const;
    player::MediaPlayer* mediaPlayer() const { return player_.get(); }
    QString channelId() const { return channelId_; }
    const LiveChannel* channel() const;
    bool catchup() const { return programStart_.isValid(); }
    bool buffering() const { return buffering_; }
    QString error() const { return error_; }
    QString digits() const { return digits_; }
    qint64 positionUs() const { return positionUs_; }
    qint64 durationUs() const { return durationUs_; }
    const QStringList& zapList() const { return zapList_; }
    const QDateTime& programStart() const { return programStart_; }
    const QDateTime& programEnd() const { return programEnd_; }
    const QVariant& programTitle() const { return programTitle_; }
    qint64 positionMs() const { return positionUs_ / 1000; }
    qint64 durationMs() const { return durationUs_ / 1000; }
    const QStringList& urls() const { return addresses_.urls(); }
    int urlIndex() const { return addresses_.index(); }
    const QMap<QString, QString>& headers() const { return addresses_.headers(); }
    const ProgramList& programs() const { return programs_; }
    qint64 routeSeq() const { return seq_; }
    QDateTime now() const { return env_.now(); }

  signals:
    void channelChanged();
    void guideChanged();
    void stateChanged();
    void digitsChanged();
    void positionChanged();

  private:
    struct Tune {
        int seq = 0;
        std::function<void()> completed;
    };
    bool alive() const { return open_; }
    void completeTune(int seq);
    void setError(const QString& text);
    void loadGuide();
    void clearProgramme();
    void moved();

    // MediaPlayer::Listener
    void positionChanged(qint64 us) override;
    void durationChanged(qint64 us) override;
    void bufferChanged(qint64) override {}
    void playingChanged(bool) override {}
    void bufferingChanged(bool buffering) override;
    void volumeChanged(double) override {}
    void tracksChanged(const QList<player::Track>&) override {}
    void currentTrackChanged() override {}
    void completed() override {}
    void failed(const QString& error) override;

    LivePlayerEnv env_;
    LiveTv& tv_;
    QPointer<LiveRoute> route_;
    qint64 seq_ = 0;
    QStringList zapList_;
    std::unique_ptr<player::MediaPlayer> player_;
    LiveOverlay* overlay_;
    LiveSubtitleModes* subtitles_;
    LiveBar* bar_;
    LiveViews* views_;
    LiveAddresses addresses_;
    LiveTimers timers_;
    bool open_ = false;
    bool started_ = false;

    QString channelId_;
    QDateTime programStart_, programEnd_;
    QVariant programTitle_;
    bool buffering_ = true;
    QString error_;
    int digitTimer_ = 0;
    QString digits_;
    qint64 positionUs_ = 0, durationUs_ = 0;
    ProgramList programs_;
    Tune tune_;
};

} // namespace vt::livetv
