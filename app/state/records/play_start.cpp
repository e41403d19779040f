/*
 * Answers each getter from the kept JSON at the time of the call, with a null or false result for
 * a value of the wrong type.
 */
#include "state/records/play_start.h"

#include "bridge/json_read.h"

using vt::json::isTrue;
using vt::json::text;

// Numbers aren't converted here: a "title" of 5 gives a null QString, not "5".
static QString textOrNull(const QJsonValue& v) {
    return v.isString() ? v.toString() : QString();
}
bool PlayStart::ok() const {
    return isTrue(json_.value("ok"));
}
QString PlayStart::url() const {
    return textOrNull(json_.value("url"));
}
QString PlayStart::title() const {
    return textOrNull(json_.value("title"));
}
QString PlayStart::message() const {
    return textOrNull(json_.value("message"));
}
QString PlayStart::bingeGroup() const {
    return textOrNull(json_.value("bingeGroup"));
}
bool PlayStart::cached() const {
    return isTrue(json_.value("cached"));
}
QMap<QString, QString> PlayStart::headers() const {
    QMap<QString, QString> out;
    const QJsonObject h = json_.value("headers").toObject();
    for (auto it = h.begin(); it != h.end(); ++it) {
        QString v = text(it.value());
        // A value of 1 becomes "1"; a blank string, for which text() gives null, keeps its own
        // spaces; null or an array becomes "", so the key still appears.
        out.insert(it.key(),
                   v.isNull() ? (it.value().isString() ? it.value().toString() : QString("")) : v);
    }
    return out;
}
