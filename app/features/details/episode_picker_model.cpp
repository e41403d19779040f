/*
 * Loads the episodes of one series with a single core call, works out which one to watch next, and
 * derives the season chips and the rows from the stored result. Changed input is stored and
 * announced by a signal that leads to tell(), which recomputes the derived values and emits only
 * where they differ; the reply and a season choice call tell() directly. The show and the progress
 * must be set before start(), since the request and the target come from their values at that
 * moment and later changes leave both as they are.
 */
#include "features/details/episode_picker_model.h"
#include "vantrel_names.h"

#include "features/details/spoilers.h"
#include "state/texts.h"

#include <QPointer>
#include <algorithm>

namespace vt::details {

EpisodePickerModel::EpisodePickerModel(QObject* parent)
    : EpisodePickerModel(streams::titleEnv(), parent) {}
// Only a reference to env is kept, so env has to outlive the model.
EpisodePickerModel::EpisodePickerModel(streams::TitleEnv& env, QObject* parent)
    : QObject(parent), env_(env) {
    seasonList_.follow(
        this, &EpisodePickerModel::episodesChanged, [this] { return seasons(); }, "season");
    rowList_.follow(
        this, &EpisodePickerModel::episodesChanged, [this] { return rows(); }, "id");
    // QML writes the show and the spoiler setting as members; the rows follow each.
    connect(this, &EpisodePickerModel::itemChanged, this, &EpisodePickerModel::tell);
    connect(this, &EpisodePickerModel::appStateChanged, this, &EpisodePickerModel::tell);
}

void EpisodePickerModel::setItem(const QJsonObject& item) {
    if (item == item_) return;
    item_ = item;
    emit itemChanged();
}

void EpisodePickerModel::setProgress(const ProgressState& progress) {
    if (sameProgress(progress, progress_)) return;
    progress_ = progress;
    emit appStateChanged();
}

void EpisodePickerModel::tell() {
    if (QVariantList now{seasons(), rows(), targetIndex(), targetId()}; now != episodesTold_) {
        episodesTold_ = std::move(now);
        emit episodesChanged();
    }
    if (QVariantList now{state()}; now != stateTold_) {
        stateTold_ = std::move(now);
        emit stateChanged();
    }
}

void EpisodePickerModel::start() {
    // started_ is never cleared, so one instance sends at most one request, even after a failure.
    if (started_) return;
    started_ = true;
    // The lambda keeps its own copy of this entry, so the target is chosen from the same progress
    // the request was made with, even if setProgress() runs before the reply.
    const auto latest = progress_.latestFor(MetaPreview(item_).id());
    QPointer<EpisodePickerModel> self(this);
    env_.core.call(names::cmd::series_meta,
                   {{"id", MetaPreview(item_).id()},
                    {"mustContain", latest ? QJsonValue(latest->videoId()) : QJsonValue()}},
                   [self, latest](tl::expected<QJsonValue, QString> reply) {
                       // The dialog can be destroyed before the reply arrives; the QPointer is
                       // then null and the reply is dropped.
                       if (!self) return;
                       EpisodePickerModel& m = *self;
                       // A failed call, a reply that isn't an object and a title that can't be
                       // read all end in the same failed state.
                       auto meta = reply && reply->isObject()
                                       ? Meta::read(reply->toObject())
                                       : Read<Meta>(tl::unexpected(QString()));
                       if (!meta) {
                           m.failed_ = true;
                           m.tell();
                           return;
                       }
                       QList<Video> episodes;
                       // Specials (season 0) and videos without a season can't become the target.
                       for (const Video& v : meta->videos())
                           if (v.season() && *v.season() > 0) episodes << v;
                       episodes = sortedEpisodes(episodes);
                       qsizetype at = -1;
                       for (qsizetype i = 0; latest && i < episodes.size(); ++i)
                           if (episodes[i].id() == latest->videoId()) at = i;
                       // Without progress, or when the latest entry isn't a numbered episode of
                       // this list (a special, say), the first episode is the target.
                       if (at < 0) {
                           if (!episodes.isEmpty()) m.target_ = episodes.front();
                       } else if (latest->finished()) {
                           // A finished episode leads to the next one, across seasons if needed.
                           // With three episodes, finishing index 0 gives 1, while finishing index
                           // 2 gives min(3, 2) = 2, so the last one stays the target.
                           m.target_ = episodes[std::min(at + 1, episodes.size() - 1)];
                       } else {
                           m.target_ = episodes[at];
                       }
                       const QList<qint64> seasons = seasonsOf(meta->videos());
                       if (m.target_ && m.target_->season()) {
                           m.selectedSeason_ = *m.target_->season();
                       } else {
                           for (qint64 s : seasons)
                               if (s > 0 && !m.selectedSeason_) m.selectedSeason_ = s;
                           // A show with nothing but specials has no target and opens on season 0.
                           if (!m.selectedSeason_ && !seasons.isEmpty())
                               m.selectedSeason_ = seasons.front();
                       }
                       m.meta_ = *meta;
                       m.tell();
                   });
}

QString EpisodePickerModel::state() const {
    // A title that loaded without videos has nothing to choose from and counts as failed too.
    if (failed_ || (meta_ && meta_->videos().isEmpty())) return QStringLiteral("failed");
    return meta_ ? QStringLiteral("loaded") : QStringLiteral("loading");
}

QVariantList EpisodePickerModel::seasons() const {
    QVariantList out;
    if (!meta_) return out;
    const QList<qint64> seasons = seasonsOf(meta_->videos());
    // A single season needs no chips.
    if (seasons.size() < 2) return out;
    for (qint64 s : seasons)
        out << QVariantMap{
            {"season", s}, {"label", seasonLabel(s)}, {"selected", selectedSeason_ == s}};
    return out;
}

QList<Video> EpisodePickerModel::shownVideos() const {
    QList<Video> out;
    if (!meta_) return out;
    // The first test matters: two empty optionals compare equal, so without it videos lacking a
    // season would show while none is selected.
    for (const Video& v : meta_->videos())
        if (v.season() && v.season() == selectedSeason_) out << v;
    return sortedEpisodes(out);
}

QVariantList EpisodePickerModel::rows() const {
    QVariantList out;
    const MetaPreview item(item_);
    const QString fallback = item.backdropUrl().isEmpty() ? item.poster() : item.backdropUrl();
    // Read once, so each row is compared with the same moment.
    const QDateTime now = env_.now();
    for (const Video& v : shownVideos()) {
        const auto entry = progress_.forVideo(v.id());
        const bool spoiler = isSpoiler(entry, hideSpoilers_);
        const auto airs = v.airs();
        const bool upcoming = airs && *airs > now;
        const bool finished = entry && entry->finished();
        const double fraction = entry ? watchedFraction(*entry) : 0;
        QString below;
        if (upcoming)
            below = vt::texts::airsInLabel(airs->date(), now.date());
        else if (airs)
            below = vt::texts::shortDate(airs->date());
        // An upcoming episode gives no thumbnail, leaving the show's own picture as fallback. A
        // finished one reports fraction 0 and relies on its finished flag instead.
        out << QVariantMap{
            {"id", v.id()},
            {"title", v.label() + QString::fromUtf8("  ·  ") + episodeTitle(v, spoiler)},
            {"below", below},
            {"picture", upcoming ? QString() : v.thumbnail()},
            {"fallback", fallback},
            {"blurred", spoiler},
            {"fraction", fraction > 0 && !finished ? fraction : 0.0},
            {"finished", finished},
            {"target", target_ && target_->id() == v.id()}};
    }
    return out;
}

int EpisodePickerModel::targetIndex() const {
    if (!target_) return -1;
    const QList<Video> shown = shownVideos();
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown[i].id() == target_->id()) return int(i);
    return -1;
}

double EpisodePickerModel::scrollFor(int index, double maxScroll) {
    if (index <= 0) return 0;
    // Index 3 gives 228, or 200 when maxScroll is 200. The inner max keeps the upper bound from
    // falling below 0, which std::clamp doesn't allow.
    return std::clamp(double(index) * kRowPitch, 0.0, std::max(0.0, maxScroll));
}

void EpisodePickerModel::selectSeason(qint64 season) {
    selectedSeason_ = season;
    tell();
}

// Searches the whole show, not just the selected season, and emits for the first match; an unknown
// id emits nothing.
void EpisodePickerModel::pick(const QString& videoId) {
    if (!meta_) return;
    for (const Video& v : meta_->videos())
        if (v.id() == videoId) return emit picked(v.json());
}

} // namespace vt::details
