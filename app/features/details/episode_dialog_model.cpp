/*
 * Backs two dialogs, one for an episode and one for a Continue watching entry, that offer ways to
 * play a title or change its watched state. New input is stored, then tell() recomputes what the
 * dialog shows and signals only the groups that differ from what was last told. options()
 * describes the buttons as maps, and choose() takes the id of the picked one and acts on it. Both
 * dialogs start playback through the shared playNow(), which keeps the dialog busy until the
 * starter answers, then either opens the player or shows the failure message.
 */
#include "features/details/episode_dialog_model.h"
#include "vantrel_names.h"

#include "features/details/details_route.h"
#include "features/details/spoilers.h"
#include "features/streams/play_starter.h"
#include "features/streams/player_route.h"
#include "features/streams/streams_route.h"
#include "state/records/play_start.h"
#include "state/texts.h"

#include <QPointer>

namespace vt::details {
namespace {

constexpr const char* kFinding = "Finding the best source…";
constexpr const char* kManual = "Pick the source yourself";
constexpr const char* kOther = "Pick any season and episode";
constexpr const char* kHiddenSeries = "Hidden until you watch an episode of this show again";

// The poster stands in when the title has no backdrop; the result is empty when it has neither.
QString backdropOr(const MetaPreview& item) {
    return item.backdropUrl().isEmpty() ? item.poster() : item.backdropUrl();
}

QString resumeAt(const WatchProgress& p) {
    return "Resume at " + vt::texts::formatClock(p.positionMs()) + " with the best source";
}

} // namespace

PlayDialogModel::PlayDialogModel(streams::TitleEnv& env, QObject* parent)
    : QObject(parent), env_(env) {
    // Rows are matched by "id", so one options() list must not hold the same id twice.
    optionList_.follow(
        this, &PlayDialogModel::optionsChanged, [this] { return options(); }, "id");
}

// The new values are stored before the signal goes out, so a handler that leads back here finds
// nothing changed and does not signal again. A new status line is not compared in the first group;
// it shows up through the subtitle that options() builds from busyLine().
void PlayDialogModel::tell() {
    if (QVariantList now{busy_, message_}; now != playTold_) {
        playTold_ = std::move(now);
        emit playChanged();
    }
    if (QVariantList now = options(); now != optionsTold_) {
        optionsTold_ = std::move(now);
        emit optionsChanged();
    }
}

// A dialog that goes away during a search ends that search, using the token the starter gave for
// it.
PlayDialogModel::~PlayDialogModel() {
    if (busy_) env_.starter.stop(playToken_);
}

// Before the first status arrives only the cancel hint is shown; later it follows the status after
// a dot.
QString PlayDialogModel::busyLine() const {
    const QString cancel = QString::fromUtf8(streams::PlayStarter::kBackToCancel);
    return status_.isEmpty() ? cancel : status_ + QString::fromUtf8("  ·  ") + cancel;
}

// "enabled" only tells the view how to draw the row; choose() makes its own checks before acting.
QVariantMap PlayDialogModel::option(const QString& id, const QString& icon, const QString& title,
                                    const QString& subtitle, bool primary, bool enabled,
                                    bool autofocus) {
    return {
        {"id", id},           {"icon", icon},       {"title", title},        {"subtitle", subtitle},
        {"primary", primary}, {"enabled", enabled}, {"autofocus", autofocus}};
}

// Starts the search for a source and returns; the outcome arrives in the callback. Clearing the
// message first removes the failure text of an earlier try.
void PlayDialogModel::playNow(const QJsonObject& meta, const QString& videoId, const QString& label,
                              const QVariant& runtime) {
    busy_ = true;
    message_.clear();
    tell();
    // The callbacks may run after the dialog is destroyed; the guarded pointer is null by then and
    // they return at once.
    QPointer<PlayDialogModel> self(this);
    streams::PlayStarter::Request request;
    request.meta = meta;
    request.videoId = videoId;
    // An unknown runtime goes out as JSON null, which keeps it apart from a runtime of 0.
    request.runtime = runtime.isValid() ? QJsonValue::fromVariant(runtime) : QJsonValue();
    request.onStatus = [self](const QString& line) {
        if (!self) return;
        self->status_ = line;
        self->tell();
    };
    playToken_ = env_.starter.start(
        std::move(request), [self, meta, videoId, label, runtime](const QJsonObject& start) {
            if (!self) return;
            const PlayStart result(start);
            if (result.ok()) {
                // busy_ stays set on success, so Play can't be chosen again while the dialog
                // closes.
                emit self->closeRequested();
                self->env_.nav.push(
                    player::route(self->env_.host, start, meta, videoId, label, runtime));
                return;
            }
            // On failure the dialog stays open, and dropping busy_ lets Play be chosen again.
            self->busy_ = false;
            self->status_.clear();
            self->message_ = result.message();
            self->tell();
        });
}

// The duration is in milliseconds; callers convert from minutes where that is what they hold.
void PlayDialogModel::markWatched(const QJsonObject& meta, const QString& videoId,
                                  const QString& label, qint64 durationMs) {
    env_.core.send(names::cmd::progress_markWatched, {{"meta", meta},
                                                      {"videoId", videoId},
                                                      {"episodeLabel", label},
                                                      {"durationMs", durationMs}});
}

EpisodeDialogModel::EpisodeDialogModel(QObject* parent)
    : EpisodeDialogModel(streams::titleEnv(), parent) {}
EpisodeDialogModel::EpisodeDialogModel(streams::TitleEnv& env, QObject* parent)
    : PlayDialogModel(env, parent) {
    // QML writes the episode's fields one by one; the header and options follow each.
    connect(this, &EpisodeDialogModel::itemChanged, this, &EpisodeDialogModel::tell);
    connect(this, &EpisodeDialogModel::stateChanged, this, &EpisodeDialogModel::tell);
}

// All four fields are replaced before the one signal, so a listener never sees the new episode
// with the old title or runtime.
void EpisodeDialogModel::setItem(QJsonObject item, QJsonObject video, QVariant runtime,
                                 bool fromContinue) {
    if (item == item_ && video == video_ && runtime == runtime_ && fromContinue == fromContinue_)
        return;
    item_ = std::move(item);
    video_ = std::move(video);
    runtime_ = std::move(runtime);
    fromContinue_ = fromContinue;
    emit itemChanged();
}

void EpisodeDialogModel::setProgress(const ProgressState& progress) {
    if (sameProgress(progress, progress_)) return;
    progress_ = progress;
    emit stateChanged();
}

void EpisodeDialogModel::setHideSpoilers(bool on) {
    if (on == hideSpoilers_) return;
    hideSpoilers_ = on;
    emit stateChanged();
}

// The header values are compared as one list, so a change in one of them signals the whole header.
// The base call then covers the play state and the options.
void EpisodeDialogModel::tell() {
    if (QVariantList now{picture(), fallback(), titleLine(), nameLine(), fraction()};
        now != headerTold_) {
        headerTold_ = std::move(now);
        emit headerChanged();
    }
    PlayDialogModel::tell();
}

std::optional<WatchProgress> EpisodeDialogModel::entry() const {
    return progress_.forVideo(Video(video_).id());
}

// An episode without an air date counts as out, and so does one whose air time is exactly now.
bool EpisodeDialogModel::upcoming() const {
    const auto airs = Video(video_).airs();
    return airs && *airs > env_.now();
}

bool EpisodeDialogModel::spoiler() const {
    return isSpoiler(entry(), hideSpoilers_);
}

// The episode's own thumbnail is used only when it has one, is already out and would give nothing
// away; otherwise the title's picture is shown.
QString EpisodeDialogModel::picture() const {
    const Video video(video_);
    if (!upcoming() && !spoiler() && !video.thumbnail().isEmpty()) return video.thumbnail();
    return backdropOr(MetaPreview(item_));
}

QString EpisodeDialogModel::fallback() const {
    return backdropOr(MetaPreview(item_));
}

QString EpisodeDialogModel::titleLine() const {
    const Video video(video_);
    return video.label() + QString::fromUtf8("  ·  ") + episodeTitle(video, spoiler());
}

QString EpisodeDialogModel::nameLine() const {
    return MetaPreview(item_).name();
}

double EpisodeDialogModel::fraction() const {
    const auto e = entry();
    return e ? watchedFraction(*e) : 0;
}

// Not being out yet outranks a running search, which outranks a resume point. soon implies an air
// date and resumable implies an entry, so both optionals hold a value where they are dereferenced.
QVariantList EpisodeDialogModel::options() const {
    const auto e = entry();
    const bool finished = e && e->finished();
    const bool resumable = e && e->resumable();
    const bool soon = upcoming();
    const Video video(video_);
    QString title, subtitle;
    if (soon)
        title = "Not out yet";
    else if (busy_)
        title = QString::fromUtf8(kFinding);
    else
        title = resumable ? "Resume" : "Play now";
    if (soon)
        subtitle = vt::texts::airsInLabel(video.airs()->date(), env_.now().date());
    else if (busy_)
        subtitle = busyLine();
    else
        subtitle = resumable ? resumeAt(*e) : QStringLiteral("Play with the best source");
    // For an episode not out yet Play is disabled and gives up the autofocus; the "watched" row
    // takes it if the episode isn't finished.
    QVariantList out{option("play", "play", title, subtitle, true, !soon, !soon)};
    if (finished)
        out << option("unwatched", "close", "Mark unwatched",
                      "Clear this episode's watched status");
    else
        out << option("watched", "check", "Mark watched", "Counts as watched on every device",
                      false, true, soon);
    out << option("manual", "sliders", "Play manually", kManual, false, !soon);
    if (fromContinue_) {
        out << option("other", "grid", "Choose other episode", kOther);
        out << option("hide", "close", "Remove from Continue watching", kHiddenSeries);
    }
    return out;
}

// The conditions behind options() are tested again here, so an id that arrives after the state
// changed does nothing, as does an unknown id.
void EpisodeDialogModel::choose(const QString& id) {
    const Video video(video_);
    if (id == QLatin1String("play")) {
        if (busy_ || upcoming()) return;
        playNow(item_, video.id(), video.label(), runtime_);
    } else if (id == QLatin1String("watched")) {
        // Runtime is in whole minutes: 45 becomes 45 * 60000 = 2700000 ms. An unknown runtime is
        // sent as 0.
        const qint64 minutes = runtime_.isValid() ? runtime_.toLongLong() : 0;
        markWatched(item_, video.id(), video.label(), minutes * 60000);
        emit closeRequested();
    } else if (id == QLatin1String("unwatched")) {
        env_.core.send(names::cmd::progress_remove, {{"videoId", video.id()}});
        emit closeRequested();
    } else if (id == QLatin1String("manual")) {
        if (upcoming()) return;
        emit closeRequested();
        env_.nav.push(streams::route(item_, video.id(), video.label(), {}, runtime_));
    } else if (id == QLatin1String("other") && fromContinue_) {
        emit chooseOtherRequested();
        emit closeRequested();
    } else if (id == QLatin1String("hide") && fromContinue_) {
        // The command carries the title's id rather than the episode's, so it applies to the whole
        // show.
        env_.core.send(names::cmd::progress_hideFromContinue,
                       {{"metaId", MetaPreview(item_).id()}});
        emit closeRequested();
    }
}

ContinueWatchingModel::ContinueWatchingModel(QObject* parent)
    : ContinueWatchingModel(streams::titleEnv(), parent) {}
ContinueWatchingModel::ContinueWatchingModel(streams::TitleEnv& env, QObject* parent)
    : PlayDialogModel(env, parent) {}

// tell() runs even when the entry is unreadable or the same; it signals only what differs from the
// last telling, so repeated calls are quiet.
void ContinueWatchingModel::setEntry(const QJsonObject& entry) {
    // An entry that can't be read leaves the one shown.
    if (auto read = WatchProgress::read(entry); read && read->json() != entry_.json()) {
        entry_ = *read;
        emit entryChanged();
    }
    tell();
}

void ContinueWatchingModel::tell() {
    if (QVariantList now{picture(), nameLine(), detailLine(), fraction(), title()};
        now != headerTold_) {
        headerTold_ = std::move(now);
        emit headerChanged();
    }
    PlayDialogModel::tell();
}

// An entry without media still yields an object with its id and type, so playing, marking and
// opening routes have a title to pass on.
QJsonObject ContinueWatchingModel::title() const {
    const auto media = entry_.media();
    if (media) return media->json();
    return {{"id", entry_.metaId()}, {"type", entry_.type()}, {"name", ""}};
}

QString ContinueWatchingModel::picture() const {
    return backdropOr(MetaPreview(title()));
}

QString ContinueWatchingModel::nameLine() const {
    return MetaPreview(title()).name();
}

// Either part may be missing; joining a list puts the separator only between two present parts.
QString ContinueWatchingModel::detailLine() const {
    QStringList parts;
    if (!entry_.episodeLabel().isEmpty()) parts << entry_.episodeLabel();
    if (!entry_.remainingLabel().isEmpty()) parts << entry_.remainingLabel();
    return parts.join(QString::fromUtf8("  ·  "));
}

// Converts to whole minutes, rounding down: 5430000 ms gives 90, and anything under a minute gives
// 0. A duration below 1 ms counts as unknown and gives an invalid variant.
QVariant ContinueWatchingModel::runtime() const {
    if (entry_.durationMs() < 1) return {};
    return QVariant(entry_.durationMs() / 60000);
}

// A running search takes over the subtitle from the resume point. Play stays enabled during it,
// and choose() ignores the press.
QVariantList ContinueWatchingModel::options() const {
    const QString subtitle = busy_                ? busyLine()
                             : entry_.resumable() ? resumeAt(entry_)
                                                  : QStringLiteral("Start with the best source");
    QVariantList out{option("play", "play",
                            busy_ ? QString::fromUtf8(kFinding) : QStringLiteral("Play now"),
                            subtitle, true, true, true)};
    // The second row depends on the kind of title: a series offers its other episodes, anything
    // else its details page. choose() repeats the same test.
    if (series())
        out << option("other", "grid", "Choose other episode", kOther);
    else
        out << option("details", "star", "Details", "Cast, info and more");
    out << option("manual", "sliders", "Play manually", kManual);
    out << option("watched", "check", "Watched",
                  series() ? "Mark this episode watched and move on to the next one"
                           : "Mark as watched and remove it from Continue watching");
    out << option("hide", "close", "Remove from Continue watching",
                  series() ? kHiddenSeries : "Hidden until you watch it again");
    return out;
}

void ContinueWatchingModel::choose(const QString& id) {
    const QJsonObject meta = title();
    if (id == QLatin1String("play")) {
        if (busy_) return;
        playNow(meta, entry_.videoId(), entry_.episodeLabel(), runtime());
    } else if (id == QLatin1String("other") && series()) {
        emit chooseOtherRequested();
        emit closeRequested();
    } else if (id == QLatin1String("details") && !series()) {
        // The dialog is asked to close before the next page is pushed, the order the other choices
        // that open a page also keep.
        emit closeRequested();
        env_.nav.push(details::route(MetaPreview(meta).type(), MetaPreview(meta).id(), meta));
    } else if (id == QLatin1String("manual")) {
        emit closeRequested();
        env_.nav.push(streams::route(meta, entry_.videoId(), entry_.episodeLabel(), {}, runtime()));
    } else if (id == QLatin1String("watched")) {
        // The entry's duration is already in milliseconds and is passed on unrounded, unlike the
        // minutes that runtime() gives.
        markWatched(meta, entry_.videoId(), entry_.episodeLabel(), entry_.durationMs());
        emit closeRequested();
    } else if (id == QLatin1String("hide")) {
        env_.core.send(names::cmd::progress_hideFromContinue, {{"metaId", entry_.metaId()}});
        emit closeRequested();
    }
}

} // namespace vt::details
