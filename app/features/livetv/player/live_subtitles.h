#pragma once
// LiveSubtitles: the live player's subtitle modes: off, the stream's closed captions and AI
// subtitles written by the core from 6-second clips of the player's own cache. Each start of
// AI subtitles is a generation, and every answer of an older one is dropped. Made and owned by
// a LiveSession, whose life it shares.

#include "live_rules.h"
#include "media_player.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace vt::livetv {

class LiveSession;

inline constexpr const char* kNoCaptions =
    "No captions on this channel. For AI subtitles, add a Gemini key in Settings › Integrations.";

class LiveSubtitles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The subtitles belong to a session.")
    Q_PROPERTY(QString mode READ subsMode NOTIFY modeChanged)
    Q_PROPERTY(QString aiLine READ aiLine NOTIFY aiLineChanged)

  public:
    explicit LiveSubtitles(LiveSession& session);

    void cycleSubs();
    void setSubs(const QString& mode);
    void startAi();
    void stopAi();
    // Before a retune: the mode stops, and comes back once the new tune has started.
    std::function<void()> pauseForTune();
    void closed();
    std::optional<player::Track> ccTrack() const;

    QString subsMode() const { return subsMode_; }
    QString aiLine() const { return aiLine_; }
    const QList<Cue>& aiCues() const { return aiCues_; }
    int aiJobs() const { return aiJobs_; }
    double aiNext() const { return aiNext_; }

  signals:
    void modeChanged();
    void aiLineChanged();

  private:
    bool alive() const;
    player::MediaPlayer& player() const;
    void readNumber(const QString& name, std::function<void(std::optional<double>)> done);
    void fillCache(int generation, int attempt);
    void aiPump(int generation);
    void aiJob(int generation, double start, double end);
    void note(const QString& text);

    LiveSession& s_;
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
