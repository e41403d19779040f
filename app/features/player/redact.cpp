/*
 * Masks credentials in one left-to-right scan. Each character is copied to the output, and a
 * slash, a query separator or the end of the word Bearer makes the scan look ahead for a value to
 * replace. After a replacement the scan resumes at the delimiter that ended the value, so that
 * delimiter is still copied and can start the next match.
 */
#include "features/player/redact.h"

#include <QStringView>

namespace vt::player {
namespace {

bool secretName(QStringView name) {
    static const char* const names[] = {"key",          "api_key",       "apikey",   "token",
                                        "access_token", "refresh_token", "username", "password"};
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

qsizetype findAny(const QString& text, qsizetype from, QLatin1String set) {
    for (qsizetype i = from; i < text.size(); ++i)
        if (set.contains(text[i])) return i;
    return -1;
}

} // namespace

QString redactSecrets(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        out += c;
        ++i;
        if (c == '/') {
            for (QLatin1String word : {QLatin1String("live/"), QLatin1String("timeshift/")}) {
                if (!QStringView(text).mid(i).startsWith(word)) continue;
                out += word;
                i += word.size();
                // The two segments after the word: the user name and the password.
                for (int segment = 0; segment < 2 && i < text.size(); ++segment) {
                    const qsizetype stop = findAny(text, i, QLatin1String("/?#& \t\r\n\"'"));
                    out += QLatin1String("***");
                    i = stop < 0 ? text.size() : stop;
                    // Only the slash between the two segments is copied here; the one after the
                    // password is left to the main scan.
                    if (segment == 0 && i < text.size() && text[i] == '/') out += text[i++];
                }
                break;
            }
        } else if (c == '?' || c == '&' || c == ';') {
            const qsizetype eq = text.indexOf('=', i);
            const qsizetype stop = findAny(text, i, QLatin1String("&#; \t\r\n\"'"));
            // The equals sign has to belong to this parameter: in "?a&key=1" it lies beyond the
            // "&", so "a" is passed over and "key" is matched at the next separator.
            const bool before = eq >= 0 && (stop < 0 || eq < stop);
            if (before && secretName(QStringView(text).mid(i, eq - i))) {
                out += QStringView(text).mid(i, eq - i + 1);
                out += QLatin1String("***");
                i = stop < 0 ? text.size() : stop;
            }
        } else if ((c == 'r' || c == 'R') && i >= 6) {
            const QStringView word = QStringView(text).mid(i - 6, 6);
            if ((word == QLatin1String("Bearer") || word == QLatin1String("bearer")) &&
                i < text.size() && text[i] == ' ') {
                // The search starts after the space, which is itself in the set and would end the
                // value at once.
                const qsizetype stop = findAny(text, i + 1, QLatin1String(" \t\r\n\"'"));
                out += QLatin1String(" ***");
                i = stop < 0 ? text.size() : stop;
            }
        }
    }
    return out;
}

} // namespace vt::player
