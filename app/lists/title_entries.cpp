/*
 * Turns JSON title objects into list entries whose key lets KeyedList match a title across
 * updates. Entries come out in the order of the items, one for each.
 */
#include "lists/title_entries.h"

#include "bridge/json_read.h"

namespace vt::lists {

// Type "series" with id "tt1" gives "seriestt1"; without a type it gives "moviett1".
QString titleKey(const QJsonObject& item) {
    QString type = json::text(item.value("type"));
    if (type.isEmpty()) type = QStringLiteral("movie");
    return type + json::text(item.value("id"));
}

KeyedList::Entry titleEntry(const QJsonObject& item) {
    QVariantMap data = item.toVariantMap();
    const QString key = titleKey(item);
    // Written after the copy, so key and subtitle replace any fields of the same name in the item.
    data.insert("key", key);
    data.insert("subtitle", json::text(item.value("releaseInfo")));
    return {key, data, nullptr};
}

QList<KeyedList::Entry> titleEntries(const QList<QJsonObject>& items) {
    QList<KeyedList::Entry> out;
    out.reserve(items.size());
    for (const QJsonObject& item : items)
        out.append(titleEntry(item));
    return out;
}

QList<QJsonObject> objectsOf(const QJsonValue& list) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : list.toArray())
        if (v.isObject()) out.append(v.toObject());
    return out;
}

} // namespace vt::lists
