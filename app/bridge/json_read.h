#pragma once
// The two lenient readers every interface model uses, and the small helpers built on them.
// The core sends numbers as text and text as numbers now and then; the models never reject
// a value for its JSON kind unless the field is required.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <tl/expected.hpp>

namespace vt::json {

// A non-blank string as it stands, a number or bool in its printed form; else nothing
// (returned as a null QString, so "no text" and "absent" are one case).
QString text(const QJsonValue& value);
// An integer as is, another number cut toward zero, a trimmed text parsed as an integer
// ("0x" reads hexadecimal); else nothing.
std::optional<qint64> integer(const QJsonValue& value);
// Flags: exactly the JSON value true; or true unless exactly false.
inline bool isTrue(const QJsonValue& v) {
    return v.isBool() && v.toBool();
}
inline bool notFalse(const QJsonValue& v) {
    return !(v.isBool() && !v.toBool());
}
// A list read element by element with text(), the elements that give nothing dropped.
QStringList texts(const QJsonValue& list);
// A field that must be a string; the failure names the key.
tl::expected<QString, QString> requiredText(const QJsonObject& object, const char* key);

} // namespace vt::json
