#pragma once
// The stream list's reading of the core's "streams" view: the rows of its one list (the
// English section, then one section per add-on), the best-pick and last-used cards. Every
// key of the view may be missing; the texts are the screen's own.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace vt::streams {

// A torrent row that can't play: no debrid service, and torrents don't play without one.
inline constexpr const char* kTorrentNeedsDebrid =
    "Torrent: connect a debrid service in Settings → Debrid, or turn on \"Play torrents "
    "without debrid\" in Settings → Player";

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

// One section of the list as the view holds it: its header, read at once, and its stream
// entries, read only when shown (a view holds thousands of rows, a screen a dozen).
struct StreamSection {
    int order = 0;         // -1: the English section; else the group's index in the view
    StreamListItem header; // the section's header line
    QJsonArray streams;    // its stream entries, in order
    QString englishLabel;  // the English section: its label, the rows' badge; else empty
};

StreamViewText viewText(const QJsonObject& view);
std::vector<StreamSection> listSections(const QJsonObject& view);
// The row of one stream entry of a section.
StreamListItem sectionRow(const StreamSection& section, qsizetype index);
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

} // namespace vt::streams
