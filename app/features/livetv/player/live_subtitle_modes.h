#pragma once
// LiveSubtitleModes: the live player's subtitle modes: off, the stream's closed captions (a
// subtitle track, chosen through the player kit's TrackChoices, to which this part is the
// TrackSource) and AI subtitles written by the core from 6-second clips of the player's own
// cache. Each start of AI subtitles is a generation, and every answer of an older one is
// dropped. Made and owned by a LiveSession, whose life it shares.

#include "features/livetv/player/live_rules.h"
#include "features/player/media_player.h"
#include "features/player/track_choices.h"
#include "features/player/track_source.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vt::livetv {

class LiveSession;

inline constexpr const char* kNoCaptions =
    "No captions on this channel. For AI subtitles, add a Gemini key in Settings › Integrations.";

class LiveSubtitleModes : public QObject, private player::TrackSource {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The subtitles belong to a session.")
    Q_PROPERTY(QString mode READ subsMode NOTIFY modeChanged)
    Q_PROPERTY(QString aiLine READ aiLine NOTIFY aiLineChanged)

  public:
    explicit LiveSubtitleModes(LiveSession& session);
    ~LiveSubtitleModes() override;

    void cycleSubs();
    void setSubs(const QString& mode);
    void startAi();
    void stopAi();
    // Before a retune: the mode stops, and comes back once the new tune has started.
    std::function<void()> pauseForTune();
    void closed();
    std::optional<player::Track> ccTrack() const;
    player::TrackChoices& tracks() const { return *tracks_; }

    QString subsMode() const { return subsMode_; }
    QString aiLine() const { return aiLine_; }
    const QList<Cue>& aiCues() const { return aiCues_; }
    int aiJobs() const { return aiJobs_; }
    double aiNext() const { return aiNext_; }

  signals:
    void modeChanged();
    void aiLineChanged();

  private:
    // TrackSource
    player::MediaPlayer* media() const override;
    player::MediaPlayer& player() override;
    bool isOpen() const override;
    const std::shared_ptr<bool>& alive() const override { return alive_; }
    const FeatureEnv& env() const override;
    player::SyncEnv syncEnv() const override;
    QString rememberedTitle() const override { return {}; }
    qint64 positionUs() const override;
    qint64 durationUs() const override;
    const QList<player::Chapter>& chapters() const override;
    QString url() const override;
    const QMap<QString, QString>& headers() const override;
    void pokeControls() override;
    void menuChosen() override {}
    void showNote(const QString& text, bool busy) override;
    void notifyAll() override;
    void readNumber(const QString& name, std::function<void(std::optional<double>)> done);
    void fillCache(int generation, int attempt);
    void aiPump(int generation);
    void aiJob(int generation, double start, double end);
    void note(const QString& text);

    LiveSession& s_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    player::TrackChoices* tracks_;
    QString subsMode_ = QStringLiteral("off");
    int ccTimer_ = 0;
    int aiTimer_ = 0, aiWait_ = 0;
    double aiNext_ = -1;
    int aiJobs_ = 0;
    int aiSeq_ = 0;
    QList<Cue> aiCues_;
    QString aiLine_;
};

} // namespace vt::livetv
