#include "episodes.h"

#include "json_read.h"
#include "texts.h"

using vt::json::isTrue;
using vt::json::text;

static QDateTime localFromMs(const QJsonValue& v) {
    return QDateTime::fromMSecsSinceEpoch(vt::json::integer(v).value_or(0)).toLocalTime();
}

Read<UpcomingEpisode> UpcomingEpisode::read(const QJsonObject& json) {
    if (!json.value("media").isObject())
        return tl::unexpected(QStringLiteral("The episode has no title."));
    if (!json.value("video").isObject())
        return tl::unexpected(QStringLiteral("The episode has no video."));
    UpcomingEpisode u;
    u.json_ = json;
    u.media_ = MetaPreview(json.value("media").toObject());
    u.video_ = Video(json.value("video").toObject());
    return u;
}
QDateTime UpcomingEpisode::airsAt() const {
    return localFromMs(json_.value("airsAt"));
}
qint64 UpcomingEpisode::updated() const {
    return vt::json::integer(json_.value("updated")).value_or(0);
}
bool UpcomingEpisode::isNew(const QDateTime& now) const {
    return aired(now) && airsAt().msecsTo(now) < 7LL * 24 * 3600 * 1000;
}

Read<CalendarEpisode> CalendarEpisode::read(const QJsonObject& json) {
    if (!json.value("series").isObject())
        return tl::unexpected(QStringLiteral("The entry has no series."));
    CalendarEpisode c;
    c.json_ = json;
    c.series_ = MetaPreview(json.value("series").toObject());
    c.video_ = Video(json.value("video").toObject());
    return c;
}
QDateTime CalendarEpisode::airsAt() const {
    return localFromMs(json_.value("airsAt"));
}
bool CalendarEpisode::movie() const {
    return json_.value("kind").toString() == QLatin1String("movie");
}
QString CalendarEpisode::release() const {
    return text(json_.value("release"));
}
QString CalendarEpisode::note() const {
    return text(json_.value("note"));
}
QString CalendarEpisode::country() const {
    return text(json_.value("country"));
}
bool CalendarEpisode::timeKnown() const {
    return isTrue(json_.value("timeKnown"));
}
std::optional<QDate> CalendarEpisode::day() const {
    QString d = text(json_.value("day"));
    if (d.isNull()) return std::nullopt;
    QDate parsed = QDate::fromString(d.trimmed().left(10), Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}
QDate CalendarEpisode::date() const {
    return day().value_or(airsAt().date());
}
QString CalendarEpisode::timeLabel(const QDateTime& now) const {
    if (movie()) return aired(now) ? QStringLiteral("Out now") : QStringLiteral("Coming");
    return timeKnown() ? vt::texts::clockTime(airsAt()) : QStringLiteral("Time TBA");
}
QString CalendarEpisode::detail() const {
    if (movie()) return note().isNull() ? series_.name() : note();
    return video_.displayTitle();
}
QString CalendarEpisode::label() const {
    if (!movie()) return video_.label();
    QString r = release().isNull() ? QStringLiteral("Release") : release();
    return country().isNull() ? r : QStringLiteral("%1 (%2)").arg(r, country());
}
