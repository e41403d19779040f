#pragma once
// Spoiler hiding: with "hideSpoilers" on, an episode the user hasn't started shows no
// picture, name or story. Also the episode-list helpers the title page and the dialogs share.

#include "state/appstate.h"
#include "state/records/progress.h"
#include "state/records/title.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace vt::details {

// Hidden when the setting is on and the episode has no progress, or none to speak of.
bool isSpoiler(const std::optional<WatchProgress>& progress, bool hideSpoilers);
// "Episode " and the number when hidden (trimmed); else the episode's own title.
QString episodeTitle(const Video& video, bool hidden);
// The watched share of an entry: position over duration, 0..1, 0 without a duration.
double watchedFraction(const WatchProgress& progress);

// The distinct integer seasons of the videos, ascending, with the specials (0) last.
QList<qint64> seasonsOf(const QList<Video>& videos);
// "Season 2", or "Specials" for season 0.
QString seasonLabel(qint64 season);
// Videos sorted by season then episode number.
QList<Video> sortedEpisodes(QList<Video> videos);

// The same entries in both lists: a model that follows the progress state tells only a change.
bool sameProgress(const ProgressState& a, const ProgressState& b);

// Gaussian blur radius of a hidden episode's picture.
inline constexpr int kSpoilerBlur = 16;

// The helpers for QML.
class Spoilers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int blur READ blur CONSTANT)
  public:
    using QObject::QObject;
    int blur() const { return kSpoilerBlur; }
    // progress: a watchProgress value or nothing; video: a video value.
    Q_INVOKABLE bool isSpoiler(const QVariant& progress, bool hideSpoilers) const;
    Q_INVOKABLE QString episodeTitle(const QVariant& video, bool hidden) const;
};

} // namespace vt::details
