#pragma once
// The interface's shared date, time and order texts. Functions that depend on the current
// time take it as an argument so they can be checked at any instant.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

class Video;

namespace vt::texts {

// A release text as a local moment: a full timestamp as its instant, a text that begins
// with a calendar date as that date at local midnight; nothing for blank or other texts.
std::optional<QDateTime> parseReleased(const QString& text);
// Season, then episode number (0 for either when absent).
int compareEpisodes(const Video& a, const Video& b);
// Whole days from today's local midnight to the date's (negative for past dates).
qint64 daysUntil(const QDate& date, const QDate& today);
QString airsInLabel(const QDate& date, const QDate& today,
                    const QString& prefix = QStringLiteral("Airs "));
QString shortDate(const QDate& date);     // Jan 5, 2026
QString dayTitle(const QDate& date);      // Monday, January 5
QString monthName(int month);             // January (1) to December (12)
QString clockTime(const QDateTime& time); // 9:05 PM
QString formatClock(qint64 ms);           // 1:02:05
QString relativeTime(qint64 timeMs, qint64 nowMs);
// The letter on a profile's avatar: the name's first character (a whole code point) in upper
// case, "M" when the name is blank.
QString avatarInitial(const QString& name);

} // namespace vt::texts
