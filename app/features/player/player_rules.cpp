/*
 * Reduces loosely shaped input, such as settings, error texts, addresses, JSON replies and chapter
 * marks, to plain values for the player. Most lookups walk a small constant table from the top and
 * stop at the first match, so row order decides ties, and each has a defined result for no match.
 * Skip segments come either from a reply's entries or from chapter titles, and both paths convert
 * seconds with the same rounding. Nothing is kept between calls except the chapter expressions,
 * compiled once.
 */
#include "features/player/player_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <utility>

namespace vt::player {
namespace {

// The "original" row must stay, since a setting without a row gets the English list from alangFor.
constexpr std::pair<const char*, const char*> kAudioLanguages[] = {
    {"eng", "en,eng,english"},    {"spa", "es,spa,spanish"},
    {"fre", "fr,fre,fra,french"}, {"ger", "de,ger,deu,german"},
    {"ita", "it,ita,italian"},    {"por", "pt,por,portuguese"},
    {"jpn", "ja,jpn,japanese"},   {"kor", "ko,kor,korean"},
    {"hin", "hi,hin,hindi"},      {"original", ""},
};

// Three-letter targets such as "eng" need no row of their own, because languageCode returns what
// it doesn't find unchanged.
constexpr std::pair<const char*, const char*> kLanguageCodes[] = {
    {"en", "eng"},  {"english", "eng"}, {"es", "spa"},  {"spanish", "spa"}, {"fr", "fre"},
    {"fra", "fre"}, {"french", "fre"},  {"de", "ger"},  {"deu", "ger"},     {"german", "ger"},
    {"it", "ita"},  {"pt", "por"},      {"nl", "dut"},  {"nld", "dut"},     {"ja", "jpn"},
    {"ko", "kor"},  {"zh", "chi"},      {"zho", "chi"}, {"ru", "rus"},      {"ar", "ara"},
    {"pl", "pol"},  {"sv", "swe"},      {"tr", "tur"},
};

struct Wording {
    const char* needles[2];
    const char* text;
};

// Needles must be lower case, as friendlyError lowers the text first. Either needle of a row is
// enough, and an earlier row wins: a text with both "404" and "format" gets the 404 sentence.
constexpr Wording kWordings[] = {
    {{"403", "forbidden"}, "The source refused the connection"},
    {{"404", "not found"}, "The source couldn't be found"},
    {{"unrecognized", "format"}, "This source's format can't be played"},
};

// " FR " becomes "fr" and then "fre"; an unlisted value comes back trimmed and in lower case.
QString languageCode(const QString& value) {
    const QString key = value.trimmed().toLower();
    for (const auto& [from, to] : kLanguageCodes) {
        if (key == QLatin1String(from)) return QString::fromLatin1(to);
    }
    return key;
}

struct ChapterPattern {
    const char* pattern;
    const char* type;
};

// The word boundaries keep "op" from matching inside "stop". The first matching row wins, so
// "Opening credits" is an intro.
constexpr ChapterPattern kChapterPatterns[] = {
    {R"(\b(intro|opening|op)\b)", "intro"},
    {R"(\b(recap|previously)\b)", "recap"},
    {R"(\b(credits|ending|ed|outro|end credits)\b)", "credits"},
};

qint64 wholeMs(double seconds) {
    return static_cast<qint64>(std::llround(seconds * 1000.0));
}

} // namespace

QString alangFor(const QString& setting) {
    for (const auto& [value, alang] : kAudioLanguages) {
        if (setting == QLatin1String(value)) return QString::fromLatin1(alang);
    }
    return QStringLiteral("en,eng,english");
}

namespace {

// A status code counts only as a number of its own: "403" inside an address's port (":40347")
// says nothing of the answer.
bool mentions(const QString& text, QLatin1String needle) {
    const bool number =
        std::all_of(needle.begin(), needle.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Moves on one character after a rejected hit, so a real code later in the text still counts:
    // in ":40347 returned 403" the first "403" has a digit after it, the second stands alone.
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
        if (!number) return true;
        const qsizetype end = at + needle.size();
        const bool digitBefore = at > 0 && text.at(at - 1).isDigit();
        const bool digitAfter = end < text.size() && text.at(end).isDigit();
        if (!digitBefore && !digitAfter) return true;
    }
    return false;
}

} // namespace

QString friendlyError(const QString& error) {
    const QString lower = error.toLower();
    for (const Wording& w : kWordings) {
        for (const char* needle : w.needles) {
            if (mentions(lower, QLatin1String(needle))) return QString::fromUtf8(w.text);
        }
    }
    return QStringLiteral("Playback failed");
}

bool sameLanguage(const QString& a, const QString& b) {
    // Without this, two missing languages would compare as equal.
    if (a.isEmpty()) return false;
    return languageCode(a) == languageCode(b);
}

bool isPlaceholder(qint64 durationUs, const QVariant& runtimeMinutes) {
    // A runtime of ten minutes or less may well be that short.
    bool known = false;
    // A missing or non-numeric runtime leaves known false, so the stream is not taken for a
    // placeholder.
    const double minutes = runtimeMinutes.toDouble(&known);
    return known && minutes > 10 && durationUs > 0 && durationUs < 120'000'000;
}

bool playableAddress(const QString& url) {
    // A local path has no scheme or host and would fail the checks below.
    if (url.startsWith('/')) return true;
    // Strict mode rejects a malformed address, where Qt's default mode would try to correct it.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isLocalTorrent(const QString& url) {
    return url.startsWith(QLatin1String("http://127.0.0.1:")) &&
           url.contains(QLatin1String("/torrents/"));
}

bool canDownload(const QString& url, const QString& videoId) {
    return url.startsWith(QLatin1String("http")) && !videoId.startsWith(QLatin1String("cloud:")) &&
           !isLocalTorrent(url);
}

std::optional<QString> torrentLine(const QJsonValue& stats) {
    if (!stats.isObject()) return std::nullopt;
    const QJsonObject o = stats.toObject();
    const qint64 peers = static_cast<qint64>(o.value("peers").toDouble(0));
    const double mbps = o.value("mbps").toDouble(0);
    // A missing or non-numeric peer count also reads as 0 and ends here, whatever the rate. With
    // 12 peers and 3.46 the line reads "12 peers  ·  3.5 Mbit/s".
    if (peers == 0) return QString::fromUtf8("Looking for peers…");
    return QString::number(peers) + QString::fromUtf8(" peers  ·  ") +
           QString::number(mbps, 'f', 1) + QStringLiteral(" Mbit/s");
}

double roundTenths(double seconds) {
    return std::round(seconds * 10.0) / 10.0;
}

double boostFactor(bool nightMode, const QString& audioCodec) {
    return nightMode && (audioCodec == QLatin1String("ac3") || audioCodec == QLatin1String("eac3"))
               ? 1.1659
               : 1.0;
}

QList<Segment> coreSegments(const QJsonValue& reply) {
    QList<Segment> out;
    // A reply that isn't an array gives an empty one here, hence no segments.
    for (const QJsonValue& entry : reply.toArray()) {
        const QJsonObject o = entry.toObject();
        const QJsonValue start = o.value("start"), end = o.value("end");
        if (!start.isDouble() || !end.isDouble()) continue;
        const QString type = o.value("type").toString();
        out.push_back({type.isEmpty() ? QStringLiteral("intro") : type, wholeMs(start.toDouble()),
                       wholeMs(end.toDouble())});
    }
    return out;
}

QList<Chapter> chapterList(const QList<ChapterRead>& read) {
    QList<Chapter> out;
    if (read.size() < 2) return out;
    for (int i = 0; i < read.size(); ++i) {
        const QString name = read[i].title.trimmed();
        // The number is the chapter's place in the file, not a count of unnamed ones: an untitled
        // third chapter is "Chapter 3".
        out.push_back({wholeMs(read[i].seconds),
                       name.isEmpty() ? "Chapter " + QString::number(i + 1) : name});
    }
    return out;
}

std::optional<QString> chapterType(const QString& title) {
    static const auto patterns = [] {
        QList<std::pair<QRegularExpression, QString>> compiled;
        // Unicode properties make accented letters part of a word; without them "opéra" would
        // match "op", as the é would end the word.
        for (const ChapterPattern& p : kChapterPatterns)
            compiled.push_back({QRegularExpression(QString::fromLatin1(p.pattern),
                                                   QRegularExpression::UseUnicodePropertiesOption),
                                QString::fromLatin1(p.type)});
        return compiled;
    }();
    const QString lower = title.toLower();
    for (const auto& [expression, type] : patterns) {
        if (expression.match(lower).hasMatch()) return type;
    }
    return std::nullopt;
}

QList<Segment> chapterSegments(const QList<ChapterRead>& read, qint64 durationMs) {
    QList<Segment> out;
    for (int i = 0; i < read.size(); ++i) {
        const std::optional<QString> type = chapterType(read[i].title);
        if (!type) continue;
        const qint64 start = wholeMs(read[i].seconds);
        // A chapter ends where the next one starts, and the last at the file's duration. If that
        // duration is still 0, the length isn't positive and the check below drops the segment.
        const qint64 end = i + 1 < read.size() ? wholeMs(read[i + 1].seconds) : durationMs;
        const qint64 length = end - start;
        // Both limits are exclusive. An "Intro" at 60 s with the next chapter at 150 s gives 60000
        // to 150000, a length of 90000, and is kept; one of exactly 5 s is not.
        if (length > 5000 && length < 600'000) out.push_back({*type, start, end});
    }
    return out;
}

} // namespace vt::player
