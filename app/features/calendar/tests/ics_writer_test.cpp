// The calendar export's iCalendar text, read back by python3-icalendar: the window of entries,
// the UIDs and their de-duplication, film labels, the escaping, folding by code point, UTC
// stamps on a UTC+2 clock, all-day events, and ids and titles that try to add lines.

#include "features/calendar/export_model.h"
#include "features/calendar/ics_writer.h"
#include "features/calendar/tests/calendar_rig.h"
#include "testing/tree_path_qt.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vt::calendar {
namespace {

using namespace vt::calendar::test;

// The whole executable runs on a UTC+2 clock (POSIX names the zone with the sign turned).
const bool utcPlusTwo = [] {
    ::setenv("TZ", "Etc/GMT-2", 1);
    ::tzset();
    return true;
}();

// Built after utcPlusTwo, because objects of one translation unit are initialised in the order
// they are defined. Local noon is therefore taken on the UTC+2 clock and gives the DTSTAMP of
// 20260310T100000Z; with this line moved above the zone setting, that would depend on the machine.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0)); // 10:00 UTC

// Local midnight of the day in milliseconds since the epoch, the number that ends the UID of a
// release without a video id. It is worked out rather than written as a literal since it depends
// on the zone: midnight of 14 March here is 22:00 UTC on the 13th.
QString ms(QDate day) {
    return QString::number(QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
}

// What one VEVENT should read back as. The fields are strings compared exactly with the script's,
// so a date alone ("20260311") marks an all-day event and a stamp ending in Z a timed one.
struct Event {
    QString uid, dtstart, dtend, summary, description, url;
    QString transp = {}; // "" when the event has none
};

// One file's input and its expected reading. The events are compared by index, so they stand in
// the order of the file, not in that of the entries.
struct Case {
    const char* name;
    QJsonArray entries;
    QList<Event> events;
    // Written without the closing CR, which the test adds before it looks for the line.
    QList<QByteArray> lines = {}; // content lines the file holds (unfolded) as they stand
};

// The inputs that need more than a helper call are built first, then the table. Each row becomes a
// file of its own, so ids may recur between rows, as tt1 does, without being taken for duplicates.
QList<Case> cases() {
    const QJsonObject show = series("tt1", "Show");
    QJsonObject noVideoId = episode(series("tt4", "Bare"), 2, 3, QDate(2026, 3, 14));
    // Replaces the whole video object so that it has no id. The UID then falls back to the title's
    // id, the label and the release time: "tt4-S2:E3-", the milliseconds, "@vantrel".
    noVideoId["video"] = QJsonObject{{"season", 2}, {"episode", 3}};
    QJsonObject escaped =
        episode(series("tt3", "A, B; C\\D"), 1, 1, QDate(2026, 3, 11), {}, "Pilot");
    // toObject() returns a copy, so the changed video has to be assigned back to the entry.
    // Without that step the overview would never reach the writer.
    QJsonObject video = escaped["video"].toObject();
    // Mixes a bare LF with a CRLF; both must come back as a single newline.
    video["overview"] = "Line one\nLine two\r\nLine three";
    escaped["video"] = video;
    // Each repeat is 12 octets: 3 for the euro sign, 3 for "uro", 4 for the emoji and 2 spaces.
    // "SUMMARY:Long · S1:E1 · " takes 25, so four repeats reach 73 and the fifth euro sign would
    // cover octets 74 to 76. The first fold thus falls where cutting at 75 octets would split a
    // character.
    QJsonObject folded = episode(series("tt5", "Long"), 1, 1, QDate(2026, 3, 11), {},
                                 QString::fromUtf8("€uro 😀 ").repeated(12));
    video = folded["video"].toObject();
    video["description"] = QString("x").repeated(150); // no overview: the description
    folded["video"] = video;

    // An id and a title that try to add an alarm, a property and a second event.
    QJsonObject evil =
        episode(series("tt6/..\r\nURL:http://evil.example/", "Evil"), 1, 1, QDate(2026, 3, 12), {},
                "Pilot\rX-EVIL:1\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:evil\x01\x1b\tok");
    video = evil["video"].toObject();
    // A UID loses its line breaks altogether, so the pieces run together as
    // "tt6:1:1BEGIN:VALARMTRIGGER:-PT5MEND:VALARM". The title above is treated differently: its
    // breaks survive as escaped newlines, its tab is kept and its other control characters go.
    video["id"] = "tt6:1:1\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VALARM";
    evil["video"] = video;
    QJsonObject evilSeries =
        episode(series("tt7\r\nRRULE:FREQ=DAILY", "Evil two"), 1, 2, QDate(2026, 3, 13));
    // Having no video id makes the UID fall back to the series id, so the line break in that id is
    // tried in the UID as well as in the link.
    evilSeries["video"] = QJsonObject{{"season", 1}, {"episode", 2}};

    // The id is percent-encoded as one path segment: its slashes become %2F and its CR LF %0D%0A,
    // while the colon stays. An unencoded slash would split the id into further segments of the
    // link.
    const QString evilUrl = "vantrel://details/series/tt6%2F..%0D%0AURL:http:%2F%2Fevil.example%2F";
    // In the first row 25 February, 13 days before kNow, is kept, and the 24th, 14 days before, is
    // left out; the two events left are in date order though the entries were not. In the second,
    // three entries share one id and the all-day one of the 11th wins, over the 12th and over
    // 20:00 on its own day.
    return {
        {"the window and its order",
         {episode(show, 1, 3, QDate(2026, 3, 12)), episode(show, 1, 1, QDate(2026, 2, 25)),
          episode(show, 1, 0, QDate(2026, 2, 23)), episode(show, 1, 9, QDate(2026, 2, 24))},
         {{"tt1:1:1@vantrel", "20260225", "20260226", QString::fromUtf8("Show · S1:E1"),
           "Open in Vantrel: vantrel://details/series/tt1", "vantrel://details/series/tt1",
           "TRANSPARENT"},
          {"tt1:1:3@vantrel", "20260312", "20260313", QString::fromUtf8("Show · S1:E3"),
           "Open in Vantrel: vantrel://details/series/tt1", "vantrel://details/series/tt1",
           "TRANSPARENT"}},
         {"DTSTAMP:20260310T100000Z", "DTSTART;VALUE=DATE:20260225", "CATEGORIES:TV"}},
        {"one event an id, the earlier",
         {episode(show, 1, 5, QDate(2026, 3, 12), {}, "Late"),
          episode(show, 1, 5, QDate(2026, 3, 11), {}, "Early"),
          episode(show, 1, 5, QDate(2026, 3, 11), QTime(20, 0), "Known")},
         {{"tt1:1:5@vantrel", "20260311", "20260312", QString::fromUtf8("Show · S1:E5 · Early"),
           "Open in Vantrel: vantrel://details/series/tt1", "vantrel://details/series/tt1",
           "TRANSPARENT"}}},
        {"films and an episode without a video id",
         {film("tt9", "Film", QDate(2026, 3, 20), "Digital", "GB", "Out at home."),
          film("tt8", "Film B", QDate(2026, 3, 21), "Theatrical"),
          film("tt2", "Film C", QDate(2026, 3, 22), ""), noVideoId},
         {{"tt4-S2:E3-" + ms(QDate(2026, 3, 14)) + "@vantrel", "20260314", "20260315",
           QString::fromUtf8("Bare · S2:E3"), "Open in Vantrel: vantrel://details/series/tt4",
           "vantrel://details/series/tt4", "TRANSPARENT"},
          {"tt9-Digital (GB)-" + ms(QDate(2026, 3, 20)) + "@vantrel", "20260320", "20260321",
           QString::fromUtf8("Film · Digital (GB)"),
           "Out at home.\n\nOpen in Vantrel: vantrel://details/movie/tt9",
           "vantrel://details/movie/tt9", "TRANSPARENT"},
          {"tt8-Theatrical-" + ms(QDate(2026, 3, 21)) + "@vantrel", "20260321", "20260322",
           QString::fromUtf8("Film B · Theatrical"), "Open in Vantrel: vantrel://details/movie/tt8",
           "vantrel://details/movie/tt8", "TRANSPARENT"},
          {"tt2-Release-" + ms(QDate(2026, 3, 22)) + "@vantrel", "20260322", "20260323",
           QString::fromUtf8("Film C · Release"), "Open in Vantrel: vantrel://details/movie/tt2",
           "vantrel://details/movie/tt2", "TRANSPARENT"}},
         {"CATEGORIES:Movies"}},
        {"escaping",
         {escaped},
         {{"tt3:1:1@vantrel", "20260311", "20260312",
           QString::fromUtf8("A, B; C\\D · S1:E1 · Pilot"),
           "Line one\nLine two\nLine three\n\nOpen in Vantrel: vantrel://details/series/tt3",
           "vantrel://details/series/tt3", "TRANSPARENT"}},
         {QByteArray("SUMMARY:A\\, B\\; C\\\\D \xC2\xB7 S1:E1 \xC2\xB7 Pilot"),
          "DESCRIPTION:Line one\\nLine two\\nLine three\\n\\nOpen in Vantrel: "
          "vantrel://details/series/tt3"}},
        {"folding by code point",
         {folded},
         {{"tt5:1:1@vantrel", "20260311", "20260312",
           QString::fromUtf8("Long · S1:E1 · ") + QString::fromUtf8("€uro 😀 ").repeated(12),
           QString("x").repeated(150) + "\n\nOpen in Vantrel: vantrel://details/series/tt5",
           "vantrel://details/series/tt5", "TRANSPARENT"}}},
        {"times on a UTC+2 clock",
         {episode(show, 2, 1, QDate(2026, 3, 10), QTime(23, 30)),
          episode(show, 2, 2, QDate(2026, 3, 11), QTime(1, 15))},
         {{"tt1:2:1@vantrel", "20260310T213000Z", "20260310T223000Z",
           QString::fromUtf8("Show · S2:E1"), "Open in Vantrel: vantrel://details/series/tt1",
           "vantrel://details/series/tt1"},
          {"tt1:2:2@vantrel", "20260310T231500Z", "20260311T001500Z",
           QString::fromUtf8("Show · S2:E2"), "Open in Vantrel: vantrel://details/series/tt1",
           "vantrel://details/series/tt1"}}},
        {"ids and titles with line breaks stay inert",
         {evil, evilSeries},
         {{"tt6:1:1BEGIN:VALARMTRIGGER:-PT5MEND:VALARM@vantrel", "20260312", "20260313",
           QString::fromUtf8(
               "Evil · S1:E1 · Pilot\nX-EVIL:1\nEND:VEVENT\nBEGIN:VEVENT\nUID:evil\tok"),
           "Open in Vantrel: " + evilUrl, evilUrl, "TRANSPARENT"},
          {"tt7RRULE:FREQ=DAILY-S1:E2-" + ms(QDate(2026, 3, 13)) + "@vantrel", "20260313",
           "20260314", QString::fromUtf8("Evil two · S1:E2"),
           "Open in Vantrel: vantrel://details/series/tt7%0D%0ARRULE:FREQ%3DDAILY",
           "vantrel://details/series/tt7%0D%0ARRULE:FREQ%3DDAILY", "TRANSPARENT"}}},
    };
}

// python3-icalendar's reading of each file, by path.
QJsonObject readBack(const QStringList& files) {
    // One Python process reads all the files, which saves starting an interpreter for each case.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value. If
    // the script fails, its error output is in the message and the object returned is empty, so
    // the caller's comparison of components fails too.
    QProcess python;
    python.start("/usr/bin/python3",
                 QStringList{vt::testing::treePath(VT_SOURCE_DIR
                                                   "/app/features/calendar/tests/ics_check.py")} +
                     files);
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Standard output has to be a single JSON object keyed by the paths as they were passed in;
    // other text printed there would make the parse fail and give an empty object.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Works in two passes: all the files are written, then read in one go and compared. The temporary
// folder is removed when dir goes out of scope, so it has to outlive readBack().
TEST(IcsWriterTest, EveryFileReadsBackAsWritten) {
    QTemporaryDir dir;
    const QList<Case> all = cases();
    QStringList files;
    QList<QByteArray> texts;
    for (int i = 0; i < all.size(); ++i) {
        // The window and the writer get the same moment: it decides which entries are kept and
        // also becomes each event's DTSTAMP.
        const QByteArray text =
            ics::buildIcs(ExportModel::exportWindow(all[i].entries, kNow), kNow);
        const QString path = dir.filePath(QString("case%1.ics").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        files << path;
        texts << text;
    }
    const QJsonObject read = readBack(files);
    for (int i = 0; i < all.size(); ++i) {
        const Case& c = all[i];
        SCOPED_TRACE(c.name);
        const QJsonObject file = read.value(files[i]).toObject();
        EXPECT_EQ(file.value("problems").toArray(), QJsonArray()) << texts[i].toStdString();
        // The full list of components is one calendar and one VEVENT for each expected event. An
        // alarm or event smuggled in through an id or a title would lengthen it.
        QJsonArray components{"VCALENDAR"};
        for (int e = 0; e < c.events.size(); ++e)
            components.append("VEVENT");
        EXPECT_EQ(file.value("components").toArray(), components) << texts[i].toStdString();
        const QJsonArray events = file.value("events").toArray();
        // Fatal, unlike the checks around it, since the loop below indexes the events read by the
        // expected count. A mismatch also ends the test before the later cases.
        ASSERT_EQ(events.size(), c.events.size()) << texts[i].toStdString();
        for (int e = 0; e < c.events.size(); ++e) {
            const QJsonObject got = events[e].toObject();
            const Event& want = c.events[e];
            EXPECT_EQ(got.value("uid").toString(), want.uid);
            EXPECT_EQ(got.value("dtstart").toString(), want.dtstart);
            EXPECT_EQ(got.value("dtend").toString(), want.dtend);
            EXPECT_EQ(got.value("summary").toString(), want.summary);
            EXPECT_EQ(got.value("description").toString(), want.description);
            EXPECT_EQ(got.value("url").toString(), want.url);
            EXPECT_EQ(got.value("transp").toString(), want.transp);
            // The names are in alphabetical order and compared as a whole, so a stray RRULE or
            // X-EVIL property fails the case even when the values above are right.
            QJsonArray properties{"CATEGORIES", "DESCRIPTION", "DTEND",
                                  "DTSTAMP",    "DTSTART",     "SUMMARY"};
            // Goes in here, between SUMMARY and UID, to keep the alphabetical order. All-day
            // events carry TRANSP and timed ones do not.
            if (!want.transp.isEmpty()) properties.append("TRANSP");
            properties.append("UID");
            properties.append("URL");
            EXPECT_EQ(got.value("properties").toArray(), properties);
        }
        // Unfolds a copy by removing each CRLF followed by a space, then splits at LF, which
        // leaves a CR at the end of each line. The escaping case needs this: its DESCRIPTION is 91
        // octets long and so is folded in the file.
        const QList<QByteArray> lines = QByteArray(texts[i]).replace("\r\n ", "").split('\n');
        for (const QByteArray& line : c.lines)
            EXPECT_TRUE(lines.contains(line + "\r")) << line.toStdString() << "\n"
                                                     << texts[i].toStdString();
    }
}

// Compares the raw text, which the reading by Python cannot do: the header lines, their order and
// the CRLF endings. With no events the calendar is still complete.
TEST(IcsWriterTest, TheFileAroundTheEvents) {
    const QByteArray empty = ics::buildIcs({}, kNow);
    EXPECT_EQ(empty, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Vantrel//Airing calendar//EN\r\n"
                     "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\nX-WR-CALNAME:Vantrel releases\r\n"
                     "X-WR-CALDESC:New episodes and movies from your library\r\n"
                     "END:VCALENDAR\r\n");
    // A timed entry at 23:30 local time starts at 21:30 UTC and ends an hour later. Its
    // DESCRIPTION is 57 octets, under the fold limit, so the block can be matched as it stands.
    const auto one = ExportModel::exportWindow(
        {episode(series("tt1", "Show"), 1, 1, QDate(2026, 3, 10), QTime(23, 30))}, kNow);
    const QByteArray text = ics::buildIcs(one, kNow);
    EXPECT_TRUE(text.contains("END:VCALENDAR\r\n"));
    EXPECT_TRUE(
        text.contains("BEGIN:VEVENT\r\nUID:tt1:1:1@vantrel\r\nDTSTAMP:20260310T100000Z\r\n"
                      "DTSTART:20260310T213000Z\r\nDTEND:20260310T223000Z\r\n"
                      "SUMMARY:Show \xC2\xB7 S1:E1\r\n"
                      "DESCRIPTION:Open in Vantrel: vantrel://details/series/tt1\r\n"
                      "URL:vantrel://details/series/tt1\r\nCATEGORIES:TV\r\nEND:VEVENT\r\n"))
        << text.toStdString();
}

TEST(IcsWriterTest, LinesFoldByCodePoint) {
    struct Case {
        QString line;
        QByteArray written;
    };
    // Exactly at the limit: 75 octets, not counting the CRLF, stay on one line.
    const QString a75 = QString("a").repeated(75);
    const Case cases[] = {
        {a75, a75.toLatin1() + "\r\n"},
        // 100 octets: 75, then a space and the other 25.
        {"DESCRIPTION:" + QString("d").repeated(88),
         "DESCRIPTION:" + QByteArray(63, 'd') + "\r\n " + QByteArray(25, 'd') + "\r\n"},
        // The 75th octet falls inside "€": the whole character moves on.
        {QString("b").repeated(74) + QString::fromUtf8("€c"), QByteArray(74, 'b') +
                                                                  "\r\n \xE2\x82\xAC"
                                                                  "c\r\n"},
        // Continuations hold 74 octets after their space.
        {QString("e").repeated(75 + 74 + 1),
         QByteArray(75, 'e') + "\r\n " + QByteArray(74, 'e') + "\r\n e\r\n"},
        // A surrogate pair is one four-octet code point; a lone surrogate is U+FFFD.
        {QString("f").repeated(73) + QString::fromUtf8("😀"),
         QByteArray(73, 'f') + "\r\n \xF0\x9F\x98\x80\r\n"},
        {QString(QChar(0xD800)), "\xEF\xBF\xBD\r\n"},
        {QString(), "\r\n"},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each case, because writeLine() appends to what it is given.
        QByteArray out;
        ics::writeLine(out, c.line);
        EXPECT_EQ(out, c.written) << c.line.toStdString();
    }
}

TEST(IcsWriterTest, EscapingAndStamps) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    // A CRLF counts as one break, so "\r\r\n\n" is CR, CRLF and LF and gives three. A backslash is
    // doubled, or a typed "\n" would read back as a line break. The literals are split after \x07,
    // \x1b and \x7f because the letters that follow are hex digits and would be taken into the
    // escape.
    const Case cases[] = {
        {"a,b;c\\d", "a\\,b\\;c\\\\d"},
        {"one\r\ntwo\nthree\rfour", "one\\ntwo\\nthree\\nfour"},
        {"\r\r\n\n", "\\n\\n\\n"},
        {"tab\tbell\x07"
         "esc\x1b"
         "del\x7f"
         "end",
         "tab\tbellescdelend"},
        {"\\n stays two characters", "\\\\n stays two characters"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ics::escapeText(QString::fromUtf8(c.text)), QString::fromUtf8(c.escaped))
            << c.text;
    // A local time is moved to UTC, here two hours back and across the new year: 01:02:03 on 1
    // January becomes 23:02:03 on 31 December. The next check gives a time already in UTC, which
    // must not be shifted.
    EXPECT_EQ(ics::stamp(QDateTime(QDate(2026, 1, 1), QTime(1, 2, 3))), "20251231T230203Z");
    EXPECT_EQ(ics::stamp(QDateTime(QDate(2026, 3, 10), QTime(21, 30), Qt::UTC)),
              "20260310T213000Z");
    EXPECT_EQ(ics::date(QDate(987, 6, 5)), "9870605");
}

} // namespace
} // namespace vt::calendar
