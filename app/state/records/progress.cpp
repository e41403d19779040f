/*
 * Validates a watch record's two ids, then derives everything else from the kept JSON on each
 * call. Position and duration feed the fraction, which decides finished, which in turn decides
 * resumable.
 */
#include "state/records/progress.h"

#include "bridge/json_read.h"

#include <algorithm>

using vt::json::requiredText;

Read<WatchProgress> WatchProgress::read(const QJsonObject& json) {
    auto metaId = requiredText(json, "metaId");
    if (!metaId) return tl::unexpected(metaId.error());
    auto videoId = requiredText(json, "videoId");
    if (!videoId) return tl::unexpected(videoId.error());
    WatchProgress p;
    p.json_ = json;
    p.metaId_ = *metaId;
    p.videoId_ = *videoId;
    return p;
}

QString WatchProgress::type() const {
    QJsonValue t = json_.value("type");
    return t.isString() ? t.toString() : QStringLiteral("movie");
}
qint64 WatchProgress::positionMs() const {
    // Text such as "12" is read as 12; a value that gives no integer counts as 0.
    return vt::json::integer(json_.value("positionMs")).value_or(0);
}
qint64 WatchProgress::durationMs() const {
    return vt::json::integer(json_.value("durationMs")).value_or(0);
}
qint64 WatchProgress::updated() const {
    return vt::json::integer(json_.value("updated")).value_or(0);
}
std::optional<MetaPreview> WatchProgress::media() const {
    QJsonValue m = json_.value("media");
    // Checked before toObject(), which would turn null into an empty object and so into a title
    // with no data.
    if (m.isUndefined() || m.isNull()) return std::nullopt;
    return MetaPreview(m.toObject());
}
QVariant WatchProgress::mediaValue() const {
    auto m = media();
    return m ? QVariant::fromValue(*m) : QVariant();
}
QString WatchProgress::episodeLabel() const {
    QJsonValue l = json_.value("episodeLabel");
    return l.isString() ? l.toString() : QString();
}

double WatchProgress::fraction() const {
    qint64 d = durationMs();
    // Guards the division: an unknown duration reads as nothing watched.
    if (d < 1) return 0;
    return std::clamp(double(positionMs()) / double(d), 0.0, 1.0);
}
bool WatchProgress::finished() const {
    // Strictly above: 920 of 1000 is unfinished, 921 is finished.
    return durationMs() > 0 && fraction() > 0.92;
}
bool WatchProgress::resumable() const {
    return positionMs() >= 1 && !finished();
}

QString WatchProgress::remainingLabel() const {
    qint64 d = durationMs();
    if (d < 1) return {};
    // A position past the end gives 0 and a negative one gives d; d is at least 1 here, so the
    // clamp bounds are in order.
    const qint64 left = std::clamp(d - positionMs(), qint64(0), d);
    // To the nearest minute (1:23 is "1m", 2:53 "3m"), and never "0m" while something is left.
    if (left <= 0) return QStringLiteral("0m left");
    if (left < 90'000) return QStringLiteral("1m left");
    // Adding half a minute rounds to the nearest: 173,000 ms left becomes 203,000 / 60,000 = 3. A
    // result of 60 goes on to the hour form as "1h 0m left".
    const qint64 m = (left + 30'000) / 60'000;
    if (m < 60) return QStringLiteral("%1m left").arg(m);
    return QStringLiteral("%1h %2m left").arg(m / 60).arg(m % 60);
}
