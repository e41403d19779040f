/*
 * Turns the core's JSON view of a title's streams into the rows and cards the user sees.
 * listSections() splits the view into headers with their raw entries, sectionRow() makes a row of
 * one entry, and listItems() joins both into a flat list. bestCard() and lastUsedCard() fill the
 * two cards from the same view, and findEntry() leads from the key of a row or card back to its
 * JSON entry. Nothing is kept between calls: each result depends on its arguments alone, apart
 * from what the helpers for JSON and time add.
 */
#include "features/streams/stream_view.h"

#include "bridge/json_read.h"
#include "state/texts.h"

#include <QJsonArray>

namespace vt::streams {
namespace {

using vt::json::isTrue;

QString textOf(const QJsonObject& o, const char* key) {
    const QString t = vt::json::text(o.value(QLatin1String(key)));
    return t.isNull() ? QString() : t;
}

QString sectionLabel(bool anime) {
    return anime ? QStringLiteral("English Dub") : QStringLiteral("English");
}

QString sourceCount(qsizetype n) {
    return QString::number(n) + (n == 1 ? " source" : " sources");
}

// Found sources take precedence over the search state. With 3 sources and 2 addons searching the
// line is "3 sources · searching…"; with 0 and 2 it is "Searching…"; with 0 and 0 it is "No
// English sources found".
QString englishLine(qsizetype n, qint64 searching, const QString& label) {
    if (n > 0) {
        QString line = sourceCount(n);
        if (searching >= 1) line += QString::fromUtf8(" · searching…");
        return line;
    }
    if (searching >= 1) return QString::fromUtf8("Searching…");
    return "No " + label + " sources found";
}

// The pills both cards share: quality, Dolby Vision or HDR, Remux, size.
void traitPills(const QJsonObject& traits, QStringList& pills) {
    if (const QString q = textOf(traits, "qualityLabel"); !q.isEmpty()) pills << q;
    // A stream flagged as both gets the Dolby Vision pill alone.
    if (isTrue(traits.value("dolbyVision")))
        pills << "Dolby Vision";
    else if (isTrue(traits.value("hdr")))
        pills << "HDR";
    if (isTrue(traits.value("remux"))) pills << "Remux";
    if (const QString s = textOf(traits, "sizeLabel"); !s.isEmpty()) pills << s;
}

StreamListItem streamRow(const QJsonObject& entry, bool english, const QString& label) {
    StreamListItem row;
    row.kind = StreamListItem::row;
    row.key = textOf(entry, "key");
    // The prefix keeps row ids apart from the header ids "english" and "group 0"; among rows they
    // are as distinct as the keys.
    row.id = "row " + row.key;
    const QString name = oneLine(textOf(entry, "name"));
    row.name = name.isEmpty() ? QStringLiteral("Stream") : name;
    row.playable = isTrue(entry.value("playable"));
    // Other rows stand under a header that names their addon, so only the English section needs
    // the name on the row.
    if (english) row.addonName = textOf(entry, "addonName");
    const QJsonValue debridValue = entry.value("debrid");
    const bool debrid = debridValue.isObject();
    // cached has three states: true, false, and unknown when it is missing or no boolean. True
    // gives the "Cached" badge, unknown the plain "Debrid" one, and false gives no badge.
    const QJsonValue cached = debridValue.toObject().value("cached");
    if (english) row.badges << label;
    if (isTrue(entry.value("lastUsed"))) row.badges << "Last used";
    if (isTrue(entry.value("best"))) row.badges << "Best for you";
    if (debrid && isTrue(cached))
        row.badges << QString::fromUtf8("Cached · ") +
                          textOf(debridValue.toObject(), "providerShort");
    else if (debrid && !cached.isBool())
        row.badges << "Debrid";
    // Line breaks are kept here, while the cards flatten theirs with oneLine().
    row.description = textOf(entry, "description");
    if (row.description.isEmpty()) row.description = textOf(entry, "title");
    if (!row.playable) {
        const bool torrent = isTrue(entry.value("torrent"));
        // Only a definite false gives the "Not cached" reason. A torrent without a debrid object,
        // or with an unknown cached state, gets the text that it needs a debrid service.
        if (torrent && debrid && cached.isBool() && !cached.toBool())
            row.reason = "Not cached on your debrid services";
        else if (torrent)
            row.reason = QString::fromUtf8(kTorrentNeedsDebrid);
        else
            row.reason = "Opens outside the app: not supported";
    }
    return row;
}

// Tells bestCard() whether the list offers anything to pick; it stops at the first playable entry.
bool hasPlayableRow(const QJsonObject& view) {
    const auto playable = [](const QJsonArray& streams) {
        for (const QJsonValue& s : streams)
            if (isTrue(s.toObject().value("playable"))) return true;
        return false;
    };
    if (playable(view.value("english").toArray())) return true;
    for (const QJsonValue& g : view.value("groups").toArray())
        if (playable(g.toObject().value("streams").toArray())) return true;
    return false;
}

} // namespace

QString oneLine(const QString& text) {
    QString out = text;
    // The pair goes first, so "a\r\nb" becomes "a b" with one space; replacing the single
    // characters first would leave two.
    out.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    return out;
}

StreamViewText viewText(const QJsonObject& view) {
    StreamViewText t;
    t.noAddons = isTrue(view.value("noAddons"));
    // A missing count reads as 1, so a view that doesn't say yet shows as searching and not as
    // having no sources.
    t.searching = vt::json::integer(view.value("searching")).value_or(1);
    t.anime = isTrue(view.value("anime"));
    return t;
}

std::vector<StreamSection> listSections(const QJsonObject& view) {
    const StreamViewText t = viewText(view);
    const QString label = sectionLabel(t.anime);
    std::vector<StreamSection> sections;
    auto add = [&sections](int order, QString id, QString name, QString line, QJsonArray streams,
                           QString englishLabel) {
        StreamSection section;
        // The English section has order -1 and so sorts before the groups, which use their index
        // from 0.
        section.order = order;
        section.header.kind = StreamListItem::header;
        section.header.id = std::move(id);
        section.header.name = std::move(name);
        section.header.line = std::move(line);
        section.streams = std::move(streams);
        // Doubles as the mark of the English section: sectionRow() treats a section with an empty
        // label as an addon's group.
        section.englishLabel = std::move(englishLabel);
        sections.push_back(std::move(section));
    };
    if (!t.noAddons) {
        QJsonArray english = view.value("english").toArray();
        // The line is made before the call below, which moves the array away.
        QString line = englishLine(english.size(), t.searching, label);
        add(-1, "english", label, std::move(line), std::move(english), label);
    }
    const QJsonArray groups = view.value("groups").toArray();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QJsonObject group = groups[i].toObject();
        QJsonArray streams = group.value("streams").toArray();
        // Counted now, because streams is moved into the section at the end of the loop.
        const qsizetype n = streams.size();
        const qint64 total = vt::json::integer(group.value("total")).value_or(0);
        const bool loading = isTrue(group.value("loading"));
        const bool error = isTrue(group.value("error"));
        // n counts the entries present here, total is the number the core gives for the group.
        // With total 5, 2 entries read "2 more sources" and 5 read "5 sources"; with 0 entries the
        // group is left out, unless it is loading or failed. A finished group with total 0 stays,
        // as "No sources".
        if (!loading && !error && total > 0 && n == 0) continue;
        QString line;
        if (loading)
            line = QString::fromUtf8("Searching…");
        else if (error)
            line = "Unavailable";
        else if (total == 0)
            line = "No sources";
        else if (n < total)
            line = QString::number(n) + (n == 1 ? " more source" : " more sources");
        else
            line = sourceCount(n);
        // The index is that of the view, so skipped groups leave gaps: if group 1 is left out,
        // "group 0" and "group 2" keep their ids.
        add(int(i), "group " + QString::number(i), textOf(group, "addonName"), std::move(line),
            std::move(streams), QString());
    }
    return sections;
}

// Makes a single row from the raw entry, so a caller that holds the sections can convert just the
// rows it needs.
StreamListItem sectionRow(const StreamSection& section, qsizetype index) {
    return streamRow(section.streams.at(index).toObject(), !section.englishLabel.isEmpty(),
                     section.englishLabel);
}

// Each header is followed by its own rows, in the order of listSections().
std::vector<StreamListItem> listItems(const QJsonObject& view) {
    std::vector<StreamListItem> items;
    for (const StreamSection& section : listSections(view)) {
        items.push_back(section.header);
        for (qsizetype i = 0; i < section.streams.size(); ++i)
            items.push_back(sectionRow(section, i));
    }
    return items;
}

StreamCard bestCard(const QJsonObject& view) {
    const StreamViewText t = viewText(view);
    StreamCard card;
    // Without addons the card is hidden, though the rest is still filled in.
    card.shown = !t.noAddons;
    const QJsonValue bestValue = view.value("best");
    if (!bestValue.isObject()) {
        // The order counts: while addons are searching, a verdict would come too early. After that
        // an anime gets its dub message even if rows are playable, and only other titles are told
        // apart by hasPlayableRow().
        if (t.searching >= 1)
            card.message = QString::fromUtf8("Finding the best source…");
        else if (t.anime)
            card.message = "No English dub source found. Pick one below to watch with subtitles.";
        else if (hasPlayableRow(view))
            // Rows play, but none passed the match with this title (another year in the name).
            card.message = "No source matched this title; pick one from the list.";
        else
            card.message = "No playable sources yet.";
        return card;
    }
    const QJsonObject best = bestValue.toObject();
    const QJsonObject traits = best.value("traits").toObject();
    // Having a best entry is enough; its own "playable" field is not read.
    card.playable = true;
    card.key = textOf(best, "key");
    // The language pill depends on the title: an anime needs the dub trait, and its "english"
    // trait alone gives no pill.
    if (t.anime && isTrue(traits.value("dub"))) card.pills << "English Dub";
    if (!t.anime && isTrue(traits.value("english"))) card.pills << "English";
    traitPills(traits, card.pills);
    if (const QJsonValue debrid = best.value("debrid"); debrid.isObject()) {
        // Unlike in the rows, an unknown cached state and a definite false look the same here.
        if (isTrue(debrid.toObject().value("cached")))
            card.pills << QString::fromUtf8("Cached · ") +
                              textOf(debrid.toObject(), "providerShort");
        else
            card.pills << "Via debrid";
    }
    card.heading = textOf(best, "addonName");
    card.description = oneLine(textOf(best, "description"));
    card.noteAmber = isTrue(best.value("overSizeCap"));
    card.note = card.noteAmber ? "No source is 5 GB or smaller; this is the smallest one."
                               : "Best source up to 5 GB.";
    // With 2 addons left, the note becomes "Best source up to 5 GB.  Still checking 2 addons…".
    if (t.searching > 0)
        card.note += "  Still checking " + QString::number(t.searching) +
                     (t.searching == 1 ? " addon" : " addons") + QString::fromUtf8("…");
    return card;
}

StreamCard lastUsedCard(const QJsonObject& view, qint64 nowMs) {
    StreamCard card;
    const QJsonValue value = view.value("lastUsed");
    // Without a last used source the card goes back as constructed.
    if (!value.isObject()) return card;
    const QJsonObject last = value.toObject();
    card.shown = true;
    card.playable = true;
    card.key = textOf(last, "key");
    traitPills(last.value("traits").toObject(), card.pills);
    // Only a cached link gets a pill; there is no "Via debrid" as on the best card.
    if (const QJsonValue debrid = last.value("debrid");
        debrid.isObject() && isTrue(debrid.toObject().value("cached")))
        card.pills << QString::fromUtf8("Cached · ") + textOf(debrid.toObject(), "providerShort");
    QStringList heading;
    // Empty parts are skipped, so a source without an addon name gets no dangling separator.
    for (const char* key : {"name", "addonName"}) {
        if (const QString part = oneLine(textOf(last, key)); !part.isEmpty()) heading << part;
    }
    card.heading = heading.join(QString::fromUtf8("  ·  "));
    card.description = oneLine(textOf(last, "description"));
    if (card.description.isEmpty()) card.description = oneLine(textOf(last, "title"));
    const qint64 at = vt::json::integer(last.value("at")).value_or(0);
    // A missing time reads as 0 and gives no age; the notes below then leave out the age with its
    // space or comma.
    const QString age = at >= 1 ? vt::texts::relativeTime(at, nowMs) : QString();
    const bool exact = isTrue(last.value("exact"));
    // sameVideo counts only for an exact match; otherwise the note speaks of the same release,
    // whatever sameVideo says.
    if (exact && isTrue(last.value("sameVideo")))
        card.note = "You played this source" + (age.isEmpty() ? QString() : " " + age);
    else if (exact)
        card.note = "The source you used last time" + (age.isEmpty() ? QString() : ", " + age);
    else
        card.note = "Same release as the source you used last time" +
                    (age.isEmpty() ? QString() : ", " + age);
    // Added last, since the sentence may end with or without an age.
    card.note += ".";
    return card;
}

// An entry without a key reads as an empty one, so pass a key that is not empty. The first match
// wins.
QJsonObject findEntry(const QJsonObject& view, const QString& key) {
    auto matches = [&key](const QJsonValue& entry) {
        return entry.isObject() && textOf(entry.toObject(), "key") == key;
    };
    // The cards' entries carry the most (traits), so they come first.
    for (const char* card : {"best", "lastUsed"})
        if (const QJsonValue entry = view.value(QLatin1String(card)); matches(entry))
            return entry.toObject();
    for (const QJsonValue& entry : view.value("english").toArray())
        if (matches(entry)) return entry.toObject();
    for (const QJsonValue& group : view.value("groups").toArray())
        for (const QJsonValue& entry : group.toObject().value("streams").toArray())
            if (matches(entry)) return entry.toObject();
    // An empty object tells the caller that no entry has this key.
    return {};
}

} // namespace vt::streams
