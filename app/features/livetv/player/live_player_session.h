#pragma once
// LivePlayerSession: the state of one live route's player, shared by its full view and the mini
// view in the live tab's header, so the stream plays on when the route moves between them. It
// tunes the channel through the core (live, or a past programme from its archive addresses,
// tried in order until one starts), loads the channel's guide, zaps through the route's list,
// takes channel numbers, handles keys, remote commands and back, moves the route into the
// live mini player and back, and runs the subtitle modes: off, the stream's closed captions
// and AI subtitles written by the core from 6-second clips of the player's own cache.
//
// Tunes overlap safely: each has a number and only the newest may set the addresses, the
// error or the guide; each start of AI subtitles is a generation, and every answer of an older
// one is dropped. Every step after a wait first checks that the session is still open. The
// views only read; the few actions they run are the invokables below.
//
// QML: LivePlayers.session(route) gives the route's one session; session.attachSurface(item)
// moves the one picture item into the view that shows now.

#include "feature_env.h"
#include "live_rules.h"
#include "live_tv.h"
#include "media_player.h"

#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace vt::input {
enum class RemoteCommand;
}

namespace vt::livetv {

class LiveRoute;

inline constexpr const char* kChannelNotPlaying = "This channel isn't playing right now.";
inline constexpr const char* kProgrammeNotPlaying = "The provider didn't play this programme.";
inline constexpr const char* kNoCaptions =
    "No captions on this channel. For AI subtitles, add a Gemini key in Settings › Integrations.";

struct LivePlayerEnv : FeatureEnv {
    std::function<std::unique_ptr<player::MediaPlayer>()> makePlayer;
    // The hidden players that decode a clip's audio.
    std::function<std::unique_ptr<player::MediaPlayer>()> makeDecoder;
};

class LivePlayerSession : public QObject, private player::MediaPlayer::Listener {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Sessions are made by LivePlayers.session.")
    Q_PROPERTY(QObject* player READ playerObject CONSTANT)
    Q_PROPERTY(QString channelId READ channelId NOTIFY changed)
    Q_PROPERTY(QString channelName READ channelName NOTIFY changed)
    Q_PROPERTY(QString channelNumber READ channelNumber NOTIFY changed)
    Q_PROPERTY(QString channelLogo READ channelLogo NOTIFY changed)
    Q_PROPERTY(bool favorite READ favorite NOTIFY changed)
    Q_PROPERTY(bool catchup READ catchup NOTIFY changed)
    Q_PROPERTY(QString titleLine READ titleLine NOTIFY changed)
    Q_PROPERTY(QString timesLine READ timesLine NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY positionChanged)
    Q_PROPERTY(QString keyHints READ keyHintsText NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool listOpen READ listOpen NOTIFY changed)
    Q_PROPERTY(bool infoOpen READ infoOpen NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString digits READ digits NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(QString aiLine READ aiLine NOTIFY changed)
    Q_PROPERTY(QString subsMode READ subsMode NOTIFY changed)
    Q_PROPERTY(bool mini READ mini NOTIFY changed)
    Q_PROPERTY(bool miniActive READ miniActive WRITE setMiniActive NOTIFY changed)
    Q_PROPERTY(QVariantList listChannels READ listChannels NOTIFY changed)
    Q_PROPERTY(int listCurrent READ listCurrent NOTIFY changed)
    Q_PROPERTY(int listOffset READ listOffset NOTIFY changed)
    Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY changed)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY positionChanged)

  public:
    LivePlayerSession(LivePlayerEnv env, LiveRoute* route, QObject* parent = nullptr);
    ~LivePlayerSession() override;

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
    // A key of the full view (down or repeat); true when it was handled.
    Q_INVOKABLE bool key(int key, const QString& text, bool autoRepeat);
    bool onRemote(input::RemoteCommand command);
    Q_INVOKABLE bool onBack();
    void toMini();
    Q_INVOKABLE void poke();
    void note(const QString& text);
    // The error view's Back, the mini view's activation and its close button.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void exitMini();
    Q_INVOKABLE void closeMini();
    Q_INVOKABLE void toggleFullscreen();
    Q_INVOKABLE void closeInfo();
    Q_INVOKABLE void closeList();
    // Moves the one picture item into container, filling it (made on first use).
    Q_INVOKABLE void attachSurface(QQuickItem* container);
    // The picture kept, hidden, in its window while one view gives way to the other.
    void parkSurface();

    // Subtitles.
    void cycleSubs();
    void setSubs(const QString& mode);
    void startAi();
    void stopAi();
    std::optional<player::Track> ccTrack() const;

    // State, for the views and the tests.
    QObject* playerObject() const;
    player::MediaPlayer* mediaPlayer() const { return player_.get(); }
    QString channelId() const { return channelId_; }
    const LiveChannel* channel() const;
    QString channelName() const;
    QString channelNumber() const;
    QString channelLogo() const;
    bool favorite() const;
    bool catchup() const { return programStart_.isValid(); }
    QString titleLine() const;
    QString timesLine() const;
    double progress() const;
    QString keyHintsText() const { return keyHints(catchup()); }
    bool controlsVisible() const { return controlsVisible_; }
    bool listOpen() const { return listOpen_; }
    bool infoOpen() const { return infoOpen_; }
    bool buffering() const { return buffering_; }
    QString error() const { return error_; }
    QString digits() const { return digits_; }
    QString noteText() const { return noteText_; }
    QString aiLine() const { return aiLine_; }
    QString subsMode() const { return subsMode_; }
    bool mini() const;
    bool miniActive() const { return miniActive_; }
    void setMiniActive(bool active);
    QVariantList listChannels() const;
    int listCurrent() const;
    int listOffset() const { return channelListOffset(listCurrent()); }
    qint64 positionMs() const { return positionUs_ / 1000; }
    qint64 durationMs() const { return durationUs_ / 1000; }
    QStringList urls() const { return urls_; }
    int urlIndex() const { return urlIndex_; }
    QMap<QString, QString> headers() const { return headers_; }
    const ProgramList& programs() const { return programs_; }
    const QList<Cue>& aiCues() const { return aiCues_; }
    int aiJobs() const { return aiJobs_; }
    double aiNext() const { return aiNext_; }
    qint64 routeSeq() const { return seq_; }
    QVariantList infoRows() const;

  signals:
    void changed();
    void positionChanged();
    // The full view's focus node should take the focus (after the list closed, a channel was
    // picked or the route came back from the mini view).
    void focusRequested();

  private:
    struct Tune {
        int seq = 0;
        std::function<void()> completed;
    };
    bool alive() const { return open_; }
    bool onTop() const;
    void open();
    void configure(int seq, int index);
    void addressFailed(const QString& why);
    void completeTune(int seq);
    void setError(const QString& text);
    void loadGuide();
    void livePipChanged();
    bool startedFullscreen();
    bool fullscreenChanged();
    void restartTimer(int& id, int ms, std::function<void()> tick);
    void cancelTimer(int& id);
    void readNumber(const QString& name, std::function<void(std::optional<double>)> done);
    void fillCache(int generation, int attempt);
    void aiPump(int generation);
    void aiJob(int generation, double start, double end);
    void clearProgramme();
    void setInfoOpen(bool open);
    void readInfo(int index, std::shared_ptr<QMap<QString, QString>> values);
    QDateTime now() const { return env_.now(); }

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
    QPointer<QQuickItem> surface_;
    QList<QMetaObject::Connection> surfaceFit_;
    bool open_ = false;
    bool started_ = false;
    int remoteId_ = 0;

    QString channelId_;
    std::optional<bool> startedFullscreen_;
    QDateTime programStart_, programEnd_;
    QVariant programTitle_;
    bool controlsVisible_ = true;
    bool listOpen_ = false;
    bool infoOpen_ = false;
    bool buffering_ = true;
    QString error_;
    int hideTimer_ = 0, digitTimer_ = 0, noteTimer_ = 0, ccTimer_ = 0;
    QString digits_;
    QStringList urls_;
    int urlIndex_ = 0;
    qint64 positionUs_ = 0, durationUs_ = 0;
    ProgramList programs_;
    Tune tune_;
    QMap<QString, QString> headers_;
    QString subsMode_ = QStringLiteral("off");
    QString noteText_;
    bool miniActive_ = false;

    int infoTimer_ = 0;
    QMap<QString, QString> infoValues_;

    int aiTimer_ = 0, aiWait_ = 0;
    double aiNext_ = -1;
    int aiJobs_ = 0;
    int aiSeq_ = 0;
    QList<Cue> aiCues_;
    QString aiLine_;
};

} // namespace vt::livetv
