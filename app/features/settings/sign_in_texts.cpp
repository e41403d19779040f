/*
 * Plain text and time helpers; the caller passes in the current time, so a countdown depends only
 * on its arguments.
 */
#include "features/settings/sign_in_texts.h"

#include <algorithm>
#include <cstring>

namespace vt::settings {

qint64 secondsUntil(qint64 expiresAtMs, qint64 nowMs) {
    return std::max<qint64>(0, (expiresAtMs - nowMs) / 1000);
}

QString waitingLine(qint64 secondsLeft) {
    const qint64 left = std::max<qint64>(0, secondsLeft);
    // 125 seconds read "2:05"; minutes are not carried into hours, so 3600 seconds read "60:00".
    return QString::fromUtf8("Waiting for approval · code expires in ") +
           QString::number(left / 60) + ':' + QString::number(left % 60).rightJustified(2, '0');
}

QString groupedCode(const QString& code) {
    QString out;
    for (qsizetype i = 0; i < code.size(); i += 4) {
        if (i > 0) out += ' ';
        out += code.mid(i, 4);
    }
    return out;
}

QString withoutScheme(const QString& url) {
    for (const char* scheme : {"https://", "http://"})
        if (url.startsWith(QLatin1String(scheme))) return url.mid(qsizetype(strlen(scheme)));
    return url;
}

} // namespace vt::settings
