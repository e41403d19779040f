/*
 * Builds episode views from JSON and works out their dates and labels. Each read() checks the
 * nested maps it can't do without, then keeps the source object, from which the getters take the
 * remaining fields when called. Times pass through localFromMs(), while calendar days go through
 * dayOf(), which tries a quick parser before the general one. Calendar labels branch on whether
 * the entry is a movie.
 */
#include "state/records/episodes.h"

#include "bridge/json_read.h"
#include "state/texts.h"

using vt::json::isTrue;
using vt::json::text;

// With no usable number the time is the 1970 epoch, so such an entry counts as aired long ago.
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
// New means aired less than seven days ago: at exactly 604800000 ms it no longer is.
bool UpcomingEpisode::isNew(const QDateTime& now) const {
    return aired(now) && airsAt().msecsTo(now) < 7LL * 24 * 3600 * 1000;
}

// Only the series is required. Without a video map the Video is built from an empty object.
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
// "2026-03-10" as the core writes it, read without the general parser (a calendar holds
// thousands of entries); anything else takes the lenient road.
static std::optional<QDate> plainDay(QStringView d) {
    if (d.size() < 10 || d[4] != u'-' || d[7] != u'-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, length[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = from[p]; i < from[p] + length[p]; ++i) {
            // isDigit() also accepts digits of other scripts, for which subtracting '0' would give
            // a wrong number.
            if (!d[i].isDigit() || d[i].unicode() > u'9') return std::nullopt;
            parts[p] = parts[p] * 10 + (d[i].unicode() - u'0');
        }
    // Text may follow the date, as in "2026-03-10T20:00", but not an eleventh digit.
    if (d.size() > 10 && d[10].isDigit()) return std::nullopt;
    const QDate day(parts[0], parts[1], parts[2]);
    // The digits can still name no real day, such as 2026-02-30.
    return day.isValid() ? std::optional(day) : std::nullopt;
}

static std::optional<QDate> dayOf(const QJsonObject& json) {
    const QJsonValue value = json.value(QLatin1String("day"));
    if (value.isString())
        if (auto day = plainDay(value.toString())) return day;
    QString d = text(value);
    if (d.isNull()) return std::nullopt;
    // Takes what plainDay() refused, such as a date with a space before it, by trimming and then
    // cutting to ten characters.
    QDate parsed = QDate::fromString(d.trimmed().left(10), Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}
std::optional<QDate> CalendarEpisode::day() const {
    return dayOf(json_);
}
QDate CalendarEpisode::dateOf(const QJsonObject& json) {
    // The air time only when there is no day: its local conversion is the costly part.
    if (auto d = dayOf(json)) return *d;
    return localFromMs(json.value(QLatin1String("airsAt"))).date();
}
QString CalendarEpisode::timeLabel(const QDateTime& now) const {
    // A movie shows no hour, only whether its time has passed; for an episode, now plays no part.
    if (movie()) return aired(now) ? QStringLiteral("Out now") : QStringLiteral("Coming");
    return timeKnown() ? vt::texts::clockTime(airsAt()) : QStringLiteral("Time TBA");
}
QString CalendarEpisode::detail() const {
    if (movie()) return note().isNull() ? series_.name() : note();
    return video_.displayTitle();
}
// A movie with country "US" and no release text gives "Release (US)".
QString CalendarEpisode::label() const {
    if (!movie()) return video_.label();
    QString r = release().isNull() ? QStringLiteral("Release") : release();
    return country().isNull() ? r : QStringLiteral("%1 (%2)").arg(r, country());
}
