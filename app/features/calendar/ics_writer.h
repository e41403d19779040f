#pragma once
// The calendar export's iCalendar text (RFC 5545), as pure functions. One event per entry with a
// stable UID, so a later export updates the events a calendar already imported instead of
// adding them twice; each event links back with "vantrel://details/<movie|series>/<id>".
//
// Titles, overviews and ids come from add-ons: no text of theirs may add a line of its own. The
// id is percent-encoded in every link (as a path segment), control characters are dropped from
// the UID, and in SUMMARY and DESCRIPTION every line break (CR LF, LF or a lone CR) becomes
// "\n" and every other control character is dropped.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class CalendarEpisode;

namespace vt::calendar::ics {

// "20260310T213000Z": the moment in UTC.
QString stamp(const QDateTime& time);
// "20260310".
QString date(QDate day);
// A SUMMARY or DESCRIPTION value: "\\", "\;", "\," and "\n" for line breaks.
QString escapeText(const QString& text);
// "vantrel://details/series/tt1%2F2": the entry's page.
QString link(const CalendarEpisode& entry);
QString uid(const CalendarEpisode& entry);
QString summary(const CalendarEpisode& entry);
QString description(const CalendarEpisode& entry);
// One content line as written: folded by code point into pieces of at most 75 octets (74 after
// the leading space of each continuation), each ending in CR LF.
void writeLine(QByteArray& out, const QString& line);
// The whole file: the calendar's header, one event per entry in the given order (an entry whose
// UID came earlier is left out) with exportTime as every DTSTAMP, and the end.
QByteArray buildIcs(const QList<CalendarEpisode>& entries, const QDateTime& exportTime);

} // namespace vt::calendar::ics
