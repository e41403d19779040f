#pragma once
// Titles as the browse grids and rows hold them: keyed by type and id, with the release
// information as the card's subtitle.

#include "lists/keyed_list.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace vt::lists {

// The item's "type" ("movie" when absent) directly followed by its "id" (empty when absent).
QString titleKey(const QJsonObject& item);
// The card of a title: its fields, "subtitle" (the release information as text) and "key".
KeyedList::Entry titleEntry(const QJsonObject& item);
QList<KeyedList::Entry> titleEntries(const QList<QJsonObject>& items);
// The objects of a JSON list; anything else in it, or a value that is no list, is skipped.
QList<QJsonObject> objectsOf(const QJsonValue& list);

} // namespace vt::lists
