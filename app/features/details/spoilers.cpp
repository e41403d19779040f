/*
 * Stateless helpers that decide what counts as a spoiler, compare progress and order seasons and
 * episodes. The QML methods unpack their QVariant and call the free functions, so QML and the C++
 * models follow the same rules.
 */
#include "features/details/spoilers.h"

#include "state/texts.h"

#include <algorithm>

namespace vt::details {

double watchedFraction(const WatchProgress& progress) {
    // Keeps a zero or negative duration out of the division.
    if (progress.durationMs() < 1) return 0;
    return std::clamp(double(progress.positionMs()) / double(progress.durationMs()), 0.0, 1.0);
}

bool sameProgress(const ProgressState& a, const ProgressState& b) {
    const auto same = [](const QList<WatchProgress>& x, const QList<WatchProgress>& y) {
        return std::equal(
            x.begin(), x.end(), y.begin(), y.end(),
            [](const WatchProgress& l, const WatchProgress& r) { return l.json() == r.json(); });
    };
    return same(a.all, b.all) && same(a.continueWatching, b.continueWatching);
}

bool isSpoiler(const std::optional<WatchProgress>& progress, bool hideSpoilers) {
    if (!hideSpoilers) return false;
    // An entry alone isn't enough: position 0, or any position without a duration, has fraction 0
    // and stays hidden.
    return !progress || !(watchedFraction(*progress) > 0);
}

QString episodeTitle(const Video& video, bool hidden) {
    if (!hidden) return video.displayTitle();
    const auto number = video.episodeNumber();
    // Without a number the trim leaves just "Episode".
    return ("Episode " + (number ? QString::number(*number) : QString())).trimmed();
}

QList<qint64> seasonsOf(const QList<Video>& videos) {
    QList<qint64> seasons;
    for (const Video& v : videos) {
        if (const auto s = v.season(); s && !seasons.contains(*s)) seasons << *s;
    }
    std::sort(seasons.begin(), seasons.end(), [](qint64 a, qint64 b) {
        // When exactly one side is season 0, the other goes first: 0, 2, 1 becomes 1, 2, 0.
        if ((a == 0) != (b == 0)) return b == 0;
        return a < b;
    });
    return seasons;
}

QString seasonLabel(qint64 season) {
    return season == 0 ? QStringLiteral("Specials") : "Season " + QString::number(season);
}

QList<Video> sortedEpisodes(QList<Video> videos) {
    // Stable, so videos that compare equal keep their given order.
    std::stable_sort(videos.begin(), videos.end(), [](const Video& a, const Video& b) {
        return vt::texts::compareEpisodes(a, b) < 0;
    });
    return videos;
}

bool Spoilers::isSpoiler(const QVariant& progress, bool hideSpoilers) const {
    std::optional<WatchProgress> entry;
    // The exact type is required, so a value that is merely convertible, or undefined from QML,
    // counts as no progress.
    if (progress.canConvert<WatchProgress>() &&
        progress.metaType() == QMetaType::fromType<WatchProgress>())
        entry = progress.value<WatchProgress>();
    return vt::details::isSpoiler(entry, hideSpoilers);
}

QString Spoilers::episodeTitle(const QVariant& video, bool hidden) const {
    return vt::details::episodeTitle(video.value<Video>(), hidden);
}

} // namespace vt::details
