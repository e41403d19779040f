/*
 * Builds the export's text, with buildIcs() driving the rest: it takes each entry's UID, skips one
 * already written and sends the event's properties through writeLine(), which alone does the UTF-8
 * encoding, folding and line ends. writeLine() drops nothing, so a raw line break given to it
 * would start a new content line. Text from entries therefore has to be escaped, percent-encoded
 * or filtered before it gets there.
 */
#include "features/calendar/ics_writer.h"

#include "state/records/episodes.h"

#include <QSet>
#include <QUrl>

namespace vt::calendar::ics {
namespace {

// RFC 5545's CONTROL: every C0 character but HTAB, and DEL.
bool control(char16_t c) {
    return (c < 0x20 && c != u'\t') || c == 0x7F;
}

// n must be 0 to 99: 7 gives "07" and 45 gives "45".
void twoDigits(QString& out, int n) {
    out += QChar(u'0' + n / 10);
    out += QChar(u'0' + n % 10);
}

void appendDate(QString& out, QDate day) {
    out += QString::number(day.year());
    twoDigits(out, day.month());
    twoDigits(out, day.day());
}

// The id as one path segment of a link: what http::encode_path keeps stays, the rest is
// percent-encoded (a "/" or a line break included).
QString segment(const QString& id) {
    // The second argument lists characters kept besides letters, digits and "-._~": "tt1:2/3"
    // becomes "tt1:2%2F3". The result is plain ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, "!'()*:"));
}

// Blank text becomes a null string, which uid() tests for; other text is returned untrimmed.
QString nonBlank(const QString& text) {
    return text.trimmed().isEmpty() ? QString() : text;
}

// cp must be a real code point, not a surrogate; writeLine() sees to that. For "·" (U+00B7) the
// second branch gives 0xC0 | 2 and 0x80 | 0x37, the octets C2 B7.
void appendUtf8(QByteArray& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The bounds must match those of appendUtf8(), because writeLine() decides on a fold from this
// length before it writes the octets.
int utf8Length(char32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

} // namespace

QString stamp(const QDateTime& time) {
    // Converted first, since the date can change too: 00:30 on 11 March at UTC+1 is written as
    // "20260310T233000Z".
    const QDateTime utc = time.toUTC();
    const QTime t = utc.time();
    QString out;
    out.reserve(16);
    appendDate(out, utc.date());
    out += u'T';
    twoDigits(out, t.hour());
    twoDigits(out, t.minute());
    twoDigits(out, t.second());
    out += u'Z';
    return out;
}

QString date(QDate day) {
    QString out;
    appendDate(out, day);
    return out;
}

// One pass over the input, so the backslashes it adds are not escaped again.
QString escapeText(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u';':
            out += QLatin1String("\\;");
            break;
        case u',':
            out += QLatin1String("\\,");
            break;
        case u'\r':
            // Skips the LF of a CR LF pair, which would otherwise give two "\n" for one break.
            if (i + 1 < n && text[i + 1] == u'\n') ++i;
            out += QLatin1String("\\n");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        default:
            if (!control(c)) out += QChar(c);
        }
    }
    return out;
}

QString link(const CalendarEpisode& entry) {
    return QStringLiteral("vantrel://details/") +
           (entry.movie() ? QStringLiteral("movie/") : QStringLiteral("series/")) +
           segment(entry.series().id());
}

// An episode with an id of its own uses that. A film, or an episode with a blank id, gets series
// id, label and date joined by "-". The number is the date's local midnight in milliseconds, not
// the air time, so a new hour on the same date keeps the UID.
QString uid(const CalendarEpisode& entry) {
    const QString videoId = nonBlank(entry.video().id());
    QString id =
        !entry.movie() && !videoId.isNull()
            ? videoId
            : entry.series().id() + QLatin1Char('-') + entry.label() + QLatin1Char('-') +
                  QString::number(QDateTime(entry.date(), QTime(0, 0)).toMSecsSinceEpoch());
    // The UID doesn't go through escapeText(), so this filter is what keeps a line break in an id
    // from adding a line.
    id.removeIf([](QChar c) { return control(c.unicode()); });
    return id + QStringLiteral("@vantrel");
}

QString summary(const CalendarEpisode& entry) {
    const QString series = entry.series().name();
    if (entry.movie()) return series + QStringLiteral(" · ") + entry.label();
    const Video video = entry.video();
    QString out = series + QStringLiteral(" · ") + video.label();
    // A title equal to the label is left out, so the summary doesn't say it twice.
    if (const QString title = video.title(); !title.isNull() && title != video.label())
        out += QStringLiteral(" · ") + title;
    return out;
}

QString description(const CalendarEpisode& entry) {
    const QString about = entry.movie() ? entry.note() : entry.video().overview();
    const QString open = QStringLiteral("Open in Vantrel: ") + link(entry);
    // These are real line breaks; buildIcs() escapes the whole text afterwards, which turns them
    // into "\n".
    return about.isNull() ? open : about + QStringLiteral("\n\n") + open;
}

// piece counts the octets of text on the current line. A line of 160 ASCII characters comes out as
// 75, then a space and 74, then a space and 11.
void writeLine(QByteArray& out, const QString& line) {
    int limit = 75, piece = 0;
    const char16_t* p = reinterpret_cast<const char16_t*>(line.constData());
    const char16_t* end = p + line.size();
    while (p < end) {
        char32_t cp = *p++;
        // Joins a surrogate pair before measuring, so a fold can't fall inside a character.
        if (QChar::isHighSurrogate(cp) && p < end && QChar::isLowSurrogate(*p))
            cp = QChar::surrogateToUcs4(char16_t(cp), *p++);
        else if (QChar::isSurrogate(cp))
            cp = 0xFFFD; // a lone surrogate is written as the replacement character
        const int length = utf8Length(cp);
        // Tested before the character is written: with 73 octets on the first line, a three-octet
        // character would make 76, so it moves to the next line whole.
        if (piece + length > limit) {
            out += "\r\n ";
            piece = 0;
            limit = 74;
        }
        appendUtf8(out, cp);
        piece += length;
    }
    out += "\r\n";
}

QByteArray buildIcs(const QList<CalendarEpisode>& entries, const QDateTime& exportTime) {
    QByteArray out;
    out.reserve(256 + entries.size() * 480);
    for (const char* line :
         {"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Vantrel//Airing calendar//EN",
          "CALSCALE:GREGORIAN", "METHOD:PUBLISH", "X-WR-CALNAME:Vantrel releases",
          "X-WR-CALDESC:New episodes and movies from your library"})
        writeLine(out, QString::fromLatin1(line));
    const QString dtstamp = QStringLiteral("DTSTAMP:") + stamp(exportTime);
    QSet<QString> written;
    for (const CalendarEpisode& entry : entries) {
        const QString id = uid(entry);
        // The first entry with a UID wins; with the list sorted by ExportModel that is the
        // earliest to air.
        if (written.contains(id)) continue;
        written.insert(id);
        writeLine(out, QStringLiteral("BEGIN:VEVENT"));
        writeLine(out, QStringLiteral("UID:") + id);
        writeLine(out, dtstamp);
        if (entry.timeKnown()) {
            const QDateTime at = entry.airsAt();
            writeLine(out, QStringLiteral("DTSTART:") + stamp(at));
            // An event with a known time is given a length of one hour.
            writeLine(out, QStringLiteral("DTEND:") + stamp(at.addSecs(3600)));
        } else {
            writeLine(out, QStringLiteral("DTSTART;VALUE=DATE:") + date(entry.date()));
            // DTEND is exclusive, so an all-day event on 10 March ends on 11 March.
            writeLine(out, QStringLiteral("DTEND;VALUE=DATE:") + date(entry.date().addDays(1)));
            // Keeps an all-day event from marking the whole day as busy.
            writeLine(out, QStringLiteral("TRANSP:TRANSPARENT"));
        }
        writeLine(out, QStringLiteral("SUMMARY:") + escapeText(summary(entry)));
        writeLine(out, QStringLiteral("DESCRIPTION:") + escapeText(description(entry)));
        // URL is written unescaped, which works because link() has percent-encoded the id.
        writeLine(out, QStringLiteral("URL:") + link(entry));
        writeLine(out, entry.movie() ? QStringLiteral("CATEGORIES:Movies")
                                     : QStringLiteral("CATEGORIES:TV"));
        writeLine(out, QStringLiteral("END:VEVENT"));
    }
    writeLine(out, QStringLiteral("END:VCALENDAR"));
    return out;
}

} // namespace vt::calendar::ics
