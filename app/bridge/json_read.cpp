/*
 * Reads loosely typed JSON values as text or integers, giving a null string or an empty optional
 * where a value doesn't fit. One value is judged by its JSON kind, lists reuse the single-value
 * text reader, and the strict reader alone reports an error. No state is kept between calls.
 */
#include "bridge/json_read.h"

#include <QJsonArray>
#include <QLocale>
#include <cmath>

namespace vt::json {

QString text(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: {
        QString s = value.toString();
        return s.trimmed().isEmpty() ? QString() : s;
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        double d = value.toDouble();
        // Below 2^53 a double holds whole numbers exactly, so they print as plain digits; the
        // general format could turn 1000000 into exponent form.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return {};
    }
}

static std::optional<qint64> parseInteger(QString s) {
    s = s.trimmed();
    bool negative = false;
    QStringView digits(s);
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.startsWith(u"0x") || digits.startsWith(u"0X")) {
        base = 16;
        digits = digits.mid(2);
    }
    // toLongLong takes a sign of its own, so a second one is refused here: "--5" and "0x-5" give
    // nothing, while "-0x10" gives -16.
    if (digits.isEmpty() || digits.front() == u'-' || digits.front() == u'+') return std::nullopt;
    bool ok = false;
    qint64 n = digits.toLongLong(&ok, base);
    if (!ok) return std::nullopt;
    return negative ? -n : n;
}

std::optional<qint64> integer(const QJsonValue& value) {
    if (value.isDouble()) {
        double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.isString()) return parseInteger(value.toString());
    return std::nullopt;
}

QStringList texts(const QJsonValue& list) {
    QStringList out;
    // Anything but an array converts to an empty one, so the result is then an empty list.
    for (const QJsonValue& element : list.toArray()) {
        QString t = text(element);
        if (!t.isNull()) out.append(t);
    }
    return out;
}

tl::expected<QString, QString> requiredText(const QJsonObject& object, const char* key) {
    QJsonValue v = object.value(QLatin1String(key));
    if (!v.isString())
        return tl::unexpected(
            QStringLiteral("The field \"%1\" isn't text.").arg(QLatin1String(key)));
    return v.toString();
}

} // namespace vt::json
