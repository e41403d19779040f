#pragma once
// The search over the settings: a fixed table of 47 settings, each with its section and search
// words, and searchSettings, which keeps the rows holding every query word and ranks them.

#include <QList>
#include <QString>

namespace vt::settings {

struct SettingEntry {
    int section; // an index into sections()
    const char* title;
    const char* keywords; // lower case, single spaces
};

// The 47 rows in table order (the order breaks ties).
const QList<SettingEntry>& settingEntries();

// Rows holding every word of query (split at white space, lower-cased) as a substring of their
// search text, best first: 0 when the title starts with the first word, else 1; plus 0 when
// the title holds every word, else 2. Ties keep table order. Empty for a blank query.
QList<SettingEntry> searchSettings(const QString& query);

} // namespace vt::settings
