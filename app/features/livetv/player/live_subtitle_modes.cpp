/*
 * Switches a live session between no subtitles, the stream's caption track and AI subtitles. For
 * AI subtitles the picture is paused until enough stream is cached, then a repeating timer drives
 * a pump that shows the cue due now and cuts the next clip. Each clip is dumped, decoded to WAV
 * and sent to the core, whose lines join aiCues_ for later pumps to show. The steps are
 * asynchronous, so callbacks check that the object lives, that the session is open and, for AI
 * work, that aiSeq_ still holds their generation.
 */
#include "features/livetv/player/live_subtitle_modes.h"

#include "features/livetv/player/live_clips.h"
#include "features/livetv/player/live_overlay.h"
#include "features/livetv/player/live_session.h"
#include "features/player/subtitle_sync.h"
#include "vantrel_names.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace vt::livetv {

namespace {

constexpr int kCaptionsAgainMs = 3000;
constexpr double kAiCacheSeconds = 14;
// Tries are 500 ms apart, so the picture waits for at most 39 pauses, about 19.5 s plus the reads.
// The 40th try plays with whatever is cached.
constexpr int kAiCacheTries = 40;

// Fixed notation with three decimals, so 12.5 becomes "12.500" and a large position never turns
// into an exponent.
QString seconds3(double s) {
    return QString::number(s, 'f', 3);
}

} // namespace

// alive_ is declared before tracks_, so the flag already exists when TrackChoices is built on this
// object.
LiveSubtitleModes::LiveSubtitleModes(LiveSession& session)
    : QObject(&session), s_(session), tracks_(new player::TrackChoices(*this, this)) {}

// The flag is shared through alive(), so whoever holds a copy can still read it after this object
// is gone.
LiveSubtitleModes::~LiveSubtitleModes() {
    *alive_ = false;
}

void LiveSubtitleModes::note(const QString& text) {
    s_.overlay().note(text);
}

void LiveSubtitleModes::closed() {
    for (int* timer : {&ccTimer_, &aiTimer_, &aiWait_})
        s_.timers().cancel(*timer);
    ++aiSeq_; // every job still out drops its result
}

// Stops the work but leaves subsMode_ alone, so the mode shown doesn't change during a retune. The
// returned function restores the mode held at the call: AI starts a new generation at once,
// captions are chosen again after 3 s, and "off" needs nothing.
std::function<void()> LiveSubtitleModes::pauseForTune() {
    const QString mode = subsMode_;
    stopAi();
    s_.timers().cancel(ccTimer_);
    QPointer<LiveSubtitleModes> self(this);
    return [self, mode] {
        if (!self || !self->isOpen()) return;
        if (mode == "ai") {
            self->startAi();
        } else if (mode == "cc") {
            self->s_.timers().restart(self->ccTimer_, kCaptionsAgainMs, [self] {
                if (!self || !self->isOpen() || self->subsMode_ != "cc") return;
                if (auto track = self->ccTrack()) self->tracks_->chooseSubtitle(track->id);
            });
        }
    };
}

// Returns the first real subtitle track. "no" is the choice that turns subtitles off, so from
// "no", "1", "2" this gives "1".
std::optional<player::Track> LiveSubtitleModes::ccTrack() const {
    const player::MediaPlayer* media = s_.mediaPlayer();
    if (!media) return std::nullopt;
    for (const player::Track& t : tracks_->trackChoices("subtitles"))
        if (t.id != "no") return t;
    return std::nullopt;
}

void LiveSubtitleModes::cycleSubs() {
    QPointer<LiveSubtitleModes> self(this);
    s_.env().core.call(
        names::cmd::aisubs_status, {}, [self](tl::expected<QJsonValue, QString> reply) {
            if (!self || !self->isOpen()) return;
            // A failed reply counts as having no key, so the AI mode is then not offered.
            const bool key = reply && reply->toObject().value("hasKey").toBool();
            const QStringList offered = subtitleModes(self->ccTrack().has_value(), key);
            const QString next = nextMode(self->subsMode_, offered);
            if (next == self->subsMode_) {
                self->note(kNoCaptions);
                return;
            }
            self->setSubs(next);
        });
}

// stopAi() comes first so that results of the old mode are dropped, and subsMode_ is set before
// startAi() because a stale cache wait reads it to decide whether to resume the picture.
void LiveSubtitleModes::setSubs(const QString& mode) {
    if (!isOpen()) return;
    stopAi();
    subsMode_ = mode;
    emit modeChanged();
    if (mode == "cc") {
        if (auto track = ccTrack()) tracks_->chooseSubtitle(track->id);
        note("Captions on");
        return;
    }
    tracks_->chooseSubtitle("no");
    if (mode == "ai")
        startAi();
    else
        note("Subtitles off");
}

void LiveSubtitleModes::readNumber(const QString& name,
                                   std::function<void(std::optional<double>)> done) {
    player().property(name, [done = std::move(done)](tl::expected<QString, QString> value) {
        if (!value) return done(std::nullopt);
        bool ok = false;
        const double v = value->trimmed().toDouble(&ok);
        done(ok && std::isfinite(v) ? std::optional(v) : std::nullopt);
    });
}

// Takes a new generation and pauses, so that the cache can grow ahead of the position. fillCache()
// is what plays again.
void LiveSubtitleModes::startAi() {
    if (!isOpen()) return;
    const int generation = ++aiSeq_;
    player().pause();
    fillCache(generation, 1);
}

void LiveSubtitleModes::fillCache(int generation, int attempt) {
    QPointer<LiveSubtitleModes> self(this);
    readNumber("demuxer-cache-duration", [self, generation, attempt](std::optional<double> v) {
        if (!self || !self->isOpen()) return;
        // Overtaken while waiting. If the mode is still "ai", a newer start owns the pause and
        // will end it; in another mode nobody else would, so the picture is resumed here.
        if (self->aiSeq_ != generation) {
            if (self->subsMode_ != "ai") self->player().play();
            return;
        }
        const double cached = v.value_or(0);
        if (cached < kAiCacheSeconds && attempt < kAiCacheTries) {
            self->note("Preparing subtitles… " + QString::number(std::lround(cached)) + " of 14 s");
            self->s_.timers().restart(self->aiWait_, 500, [self, generation, attempt] {
                if (self && self->isOpen()) self->fillCache(generation, attempt + 1);
            });
            return;
        }
        self->player().play();
        self->note("AI subtitles on");
        self->readNumber("time-pos", [self, generation](std::optional<double> position) {
            if (!self || !self->isOpen() || self->aiSeq_ != generation) return;
            // The first clip starts slightly ahead of the picture: at position 100 it starts at
            // 100.3.
            self->aiNext_ = position.value_or(0) + 0.3;
            // Cancelled first so that only one repeating pump runs for this object.
            self->s_.timers().cancel(self->aiTimer_);
            self->aiTimer_ = self->s_.env().clock.startTimer(1000, true, [self, generation] {
                if (self && self->isOpen()) self->aiPump(generation);
            });
        });
    });
}

// One tick: reads the position and the cache's end, updates the line shown, then starts at most
// one clip. At most two jobs run at a time.
void LiveSubtitleModes::aiPump(int generation) {
    if (aiJobs_ >= 2 || generation != aiSeq_) return;
    QPointer<LiveSubtitleModes> self(this);
    readNumber("time-pos", [self, generation](std::optional<double> position) {
        if (!self || !self->isOpen() || !position) return;
        self->readNumber(
            "demuxer-cache-time", [self, generation, position](std::optional<double> cacheTime) {
                if (!self || !self->isOpen() || !cacheTime || generation != self->aiSeq_) return;
                const double at = *position;
                const QString line = cueAt(self->aiCues_, at).value_or(QString());
                if (line != self->aiLine_) {
                    self->aiLine_ = line;
                    emit self->aiLineChanged();
                }
                // Cues stay for 2 s after their end, then go, so the list doesn't grow with the
                // session.
                self->aiCues_.removeIf([at](const Cue& c) { return c.end < at - 2; });
                // The picture has overtaken the next clip, so the gap is skipped: at 200 with
                // aiNext_ at 150, clips go on from 200.5.
                if (self->aiNext_ < at) self->aiNext_ = at + 0.5;
                // The clip must be cached whole, with half a second to spare. With 6-second clips
                // and aiNext_ at 100.3, the cache has to reach 106.8.
                if (*cacheTime < self->aiNext_ + kClipSeconds + 0.5) return;
                // The test of two jobs was made at the pump's start; the reads came in between.
                if (self->aiJobs_ >= 2) return;
                const double start = self->aiNext_;
                const double end = start + kClipSeconds;
                self->aiNext_ = end;
                ++self->aiJobs_;
                self->aiJob(generation, start, end);
            });
    });
}

// Carries one clip from cache to cues. The caller has already counted the job, so each way out
// must call finish() exactly once; a missed call would hold one of the two places for good. Jobs
// of an older generation keep their place until they end.
void LiveSubtitleModes::aiJob(int generation, double start, double end) {
    QPointer<LiveSubtitleModes> self(this);
    auto finish = [self] {
        if (self) --self->aiJobs_;
    };
    const auto clip = createClipFile(start);
    if (!clip) {
        finish();
        return;
    }
    const QString clipPath = *clip;
    player::SyncEnv decodeEnv{s_.env().core, s_.env().clock, s_.env().makeDecoder};
    CoreLink* core = &s_.env().core;
    player().runCommand(
        {"dump-cache", seconds3(start), seconds3(end), clipPath},
        [self, generation, start, clipPath, decodeEnv, core,
         finish](tl::expected<void, QString> dumped) {
            if (!dumped || !self || !self->isOpen()) {
                QFile::remove(clipPath);
                finish();
                return;
            }
            player::DecodeRequest request;
            request.url = clipPath;
            player::decodeAudioToWav(
                decodeEnv, request,
                [self, generation, start, clipPath, core, finish](std::optional<QString> wav) {
                    QFile::remove(clipPath);
                    if (!wav || !self || !self->isOpen() || self->aiSeq_ != generation) {
                        if (wav) QFile::remove(*wav); // never sent: nobody else deletes it
                        finish();
                        return;
                    }
                    QJsonArray context;
                    const auto& cues = self->aiCues_;
                    // Up to three latest cues go along as context: with five cues the loop runs
                    // over 2, 3 and 4, with two cues over both.
                    for (qsizetype i = std::max<qsizetype>(0, cues.size() - 3); i < cues.size();
                         ++i)
                        context.push_back(cues[i].text);
                    core->call(
                        names::cmd::aisubs_transcribe, {{"path", *wav}, {"context", context}},
                        [self, generation, start, finish](tl::expected<QJsonValue, QString> reply) {
                            if (!self || !self->isOpen() || self->aiSeq_ != generation || !reply) {
                                finish();
                                return;
                            }
                            const QJsonObject o = reply->toObject();
                            const QString error = o.value("error").toVariant().toString();
                            if (error == "key") {
                                // setSubs() writes its own note, so the message about the key has
                                // to follow it to stay visible.
                                self->setSubs("off");
                                self->note("Gemini didn't accept the key. Check it in Settings › "
                                           "Integrations.");
                            } else if (error == "quota") {
                                self->note("Gemini's limit was reached; subtitles resume shortly.");
                                // Leaves a pause after the refused clip: one that started at 100
                                // puts the next at 126, with 6-second clips.
                                self->aiNext_ = start + kClipSeconds + 20;
                            } else {
                                self->aiCues_.append(cuesOf(o.value("lines").toArray(), start));
                            }
                            finish();
                        });
                });
        });
}

// Raising the generation makes jobs still out drop their results. aiJobs_ is left as it is,
// because those jobs still count themselves down.
void LiveSubtitleModes::stopAi() {
    ++aiSeq_;
    // A cache wait still out sees the new generation and plays the picture again.
    s_.timers().cancel(aiTimer_);
    aiCues_.clear();
    if (!aiLine_.isEmpty()) {
        aiLine_.clear();
        emit aiLineChanged();
    }
}

// --- what the track choices take -----------------------------------------------------------

player::MediaPlayer* LiveSubtitleModes::media() const {
    return s_.isOpen() ? s_.mediaPlayer() : nullptr;
}
// The session must have a player here; callers check isOpen() first.
player::MediaPlayer& LiveSubtitleModes::player() {
    return *s_.mediaPlayer();
}
bool LiveSubtitleModes::isOpen() const {
    return s_.isOpen();
}
const FeatureEnv& LiveSubtitleModes::env() const {
    return s_.env();
}
player::SyncEnv LiveSubtitleModes::syncEnv() const {
    return {s_.env().core, s_.env().clock, s_.env().makeDecoder};
}
qint64 LiveSubtitleModes::positionUs() const {
    return s_.positionUs();
}
qint64 LiveSubtitleModes::durationUs() const {
    return s_.durationUs();
}
const QList<player::Chapter>& LiveSubtitleModes::chapters() const {
    // Static because a reference is returned and must outlive the call.
    static const QList<player::Chapter> none; // a channel has no chapters
    return none;
}
QString LiveSubtitleModes::url() const {
    // value() gives an empty string when the index has no address.
    return s_.urls().value(s_.urlIndex());
}
const QMap<QString, QString>& LiveSubtitleModes::headers() const {
    return s_.headers();
}
void LiveSubtitleModes::pokeControls() {
    s_.overlay().poke();
}
void LiveSubtitleModes::showNote(const QString& text, bool) {
    s_.overlay().note(text);
}
void LiveSubtitleModes::notifyAll() {
    tracks_->notifier().refresh();
}

} // namespace vt::livetv
