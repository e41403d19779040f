/*
 * Turns release texts into local moments, orders episodes, and words dates, clock times, durations
 * and ages for display. No state is kept; the day or time to compare with comes in as an argument.
 * parseReleased tries parseMoment and parseDay in turn, airsInLabel words the count from
 * daysUntil, and the date texts share two name tables.
 */
#include "state/texts.h"

#include "state/records/title.h"

#include <array>

namespace vt::texts {

static std::optional<QDateTime> parseMoment(QString s) {
    // A space between date and time, as in "2026-01-05 20:00:00", becomes the ISO T; the size
    // check keeps index 10 in range.
    if (s.size() > 10 && s.at(10) == u' ') s[10] = u'T';
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    return t.toLocalTime();
}

static std::optional<QDate> parseDay(const QString& s) {
    QDate d = QDate::fromString(s, Qt::ISODate);
    if (d.isValid()) return d;
    return std::nullopt;
}

std::optional<QDateTime> parseReleased(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    QString trimmed = text.trimmed();
    auto moment = parseMoment(trimmed);
    // A bare date also parses as a moment, at midnight, so the length decides whether the moment
    // is taken here or the day is tried first.
    if (moment && text.size() > 10) return moment;
    if (text.size() >= 10) {
        // A tail that is no valid time is dropped: "2026-01-05 tba" gives January 5 at local
        // midnight.
        if (auto day = parseDay(text.left(10))) return QDateTime(*day, QTime(0, 0));
    }
    if (moment) return moment;
    if (auto day = parseDay(trimmed)) return QDateTime(*day, QTime(0, 0));
    return std::nullopt;
}

int compareEpisodes(const Video& a, const Video& b) {
    qint64 sa = a.season().value_or(0), sb = b.season().value_or(0);
    if (sa != sb) return sa < sb ? -1 : 1;
    qint64 ea = a.episodeNumber().value_or(0), eb = b.episodeNumber().value_or(0);
    if (ea != eb) return ea < eb ? -1 : 1;
    return 0;
}

qint64 daysUntil(const QDate& date, const QDate& today) {
    // Elapsed local time between the midnights, so a daylight-saving day still counts whole.
    qint64 ms = QDateTime(today, QTime(0, 0)).msecsTo(QDateTime(date, QTime(0, 0)));
    return ms / (24LL * 3600 * 1000);
}

QString airsInLabel(const QDate& date, const QDate& today, const QString& prefix) {
    qint64 n = daysUntil(date, today);
    if (n <= 0) return QStringLiteral("Airs today");
    if (n == 1) return QStringLiteral("Airs tomorrow");
    // The prefix brings its own trailing space: for 3 days, "Airs " gives "Airs in 3 days" and an
    // empty prefix "In 3 days".
    if (prefix.isEmpty()) return QStringLiteral("In %1 days").arg(n);
    return QStringLiteral("%1in %2 days").arg(prefix).arg(n);
}

static constexpr std::array<const char*, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// Monday comes first because QDate::dayOfWeek() is 1 for Monday.
static constexpr std::array<const char*, 7> kWeekdays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The date must be valid: month() is 0 for an invalid one, which would index before the table.
QString shortDate(const QDate& date) {
    QString month = QString::fromLatin1(kMonths[date.month() - 1]).left(3);
    return QStringLiteral("%1 %2, %3").arg(month).arg(date.day()).arg(date.year());
}

QString dayTitle(const QDate& date) {
    return QStringLiteral("%1, %2 %3")
        .arg(QLatin1String(kWeekdays[date.dayOfWeek() - 1]),
             QLatin1String(kMonths[date.month() - 1]))
        .arg(date.day());
}

QString monthName(int month) {
    return month >= 1 && month <= 12 ? QString::fromLatin1(kMonths[month - 1]) : QString();
}

QString clockTime(const QDateTime& time) {
    int h = time.time().hour();
    // Hours 0 and 12 both show as 12: 0:05 is 12:05 AM, 13:05 is 1:05 PM.
    int h12 = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h12)
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(h >= 12 ? QStringLiteral("PM") : QStringLiteral("AM"));
}

QString formatClock(qint64 ms) {
    qint64 total = ms / 1000;
    qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
    // Under an hour the minutes are not padded: 65000 ms gives 1:05.
    if (h == 0) return QStringLiteral("%1:%2").arg(total / 60).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString relativeTime(qint64 timeMs, qint64 nowMs) {
    if (timeMs < 1) return QStringLiteral("never");
    qint64 age = nowMs - timeMs;
    qint64 s = age / 1000;
    // A time ahead of nowMs has a negative age and ends here too.
    if (s < 45) return QStringLiteral("just now");
    if (s < 3600) return QStringLiteral("%1 min ago").arg(age / 60000);
    if (s < 86400) return QStringLiteral("%1 h ago").arg(age / 3600000);
    return QStringLiteral("%1 days ago").arg(age / 86400000);
}

QString avatarInitial(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty()) return QStringLiteral("M");
    // A character outside the first plane is two UTF-16 units; never show half of it.
    const qsizetype length = t.at(0).isHighSurrogate() && t.size() > 1 ? 2 : 1;
    // Upper case can be longer than its source: "ß" becomes "SS".
    return t.left(length).toUpper();
}

} // namespace vt::texts
