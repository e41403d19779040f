#pragma once
// The stream list's reading of the core's "streams" view: the rows of its one list (the
// English section, then one section per add-on), the best-pick and last-used cards. Every
// key of the view may be missing; the texts are the screen's own.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace vt::titles {

// One line of the list below the cards: a section header or a stream row.
struct StreamListItem {
    enum Kind { header, row };
    Kind kind = row;
    QString id;          // unique in one view: "english", "group <n>" or "row <key>"
    QString name;        // header: the section's name; row: the stream's name
    QString line;        // header: its count line
    QString addonName;   // rows of the English section only
    QStringList badges;  // rows
    QString description; // rows: description, else title
    QString reason;      // rows that can't play: why
    QString key;         // rows: sent back with "streams.play"
    bool playable = false;
    bool operator==(const StreamListItem&) const = default;
};

// A card above the list: the best pick or the last-used source.
struct StreamCard {
    bool shown = false;    // last used: there is one; best pick: always, unless noAddons
    bool playable = false; // a card with a stream (else the best pick's plain box)
    QString key;
    QString message; // the plain box's line
    QStringList pills;
    QString heading; // the semi-bold text at the end of the pill row
    QString description;
    QString note; // best: the size note; last used: the match sentence
    bool noteAmber = false;
    bool operator==(const StreamCard&) const = default;
};

struct StreamViewText {
    bool noAddons = false;
    qint64 searching = 1;
    bool anime = false;
};

// One line of the list as the view holds it. Headers are read at once; a row keeps its
// entry and is read only when shown (a view holds thousands of rows, a screen a dozen).
struct StreamListLine {
    StreamListItem::Kind kind = StreamListItem::row;
    QString id;
    QJsonObject entry;     // rows: the stream entry
    QString englishLabel;  // rows of the English section: the section's name
    StreamListItem header; // headers: the whole line
    bool operator==(const StreamListLine&) const = default;
};

StreamViewText viewText(const QJsonObject& view);
std::vector<StreamListLine> listLines(const QJsonObject& view);
StreamListItem lineItem(const StreamListLine& line);
std::vector<StreamListItem> listItems(const QJsonObject& view);
StreamCard bestCard(const QJsonObject& view);
StreamCard lastUsedCard(const QJsonObject& view, qint64 nowMs);
// The stream entry of this key (the best pick's, else the last-used card's, else a row's);
// empty when the view has none.
QJsonObject findEntry(const QJsonObject& view, const QString& key);
// Line breaks turned into spaces.
QString oneLine(const QString& text);

inline constexpr const char* kNoAddons =
    "None of your addons provide streams for this title. Install a stream addon in Settings → "
    "Addons, or sync your Stremio addons in Settings → Account.";

} // namespace vt::titles
