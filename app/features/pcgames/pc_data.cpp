/*
 * Turns the JSON state of the game stores into typed records and derives from them what the
 * screens show: labels, sizes, error sentences, sorted and filtered lists. PcData::read() is the
 * way in; it either returns a whole new state or the first error. Given the previous state it
 * reuses that one's game records and keeps gamesVersion_ when the games are unchanged, so a caller
 * can tell from the number whether the list differs. That rests on each game's raw object and on
 * gamesRaw_ matching the records, which endPlay() has to respect when it changes a game in place.
 * The list functions only read a PcData and hand back copies or indexes.
 */
#include "features/pcgames/pc_data.h"

#include "bridge/json_read.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vt::pcgames {

namespace {

using json::isTrue;
using json::text;

// The "must" rules: a field that, when present and not null, has to be of one JSON kind.
bool presentAs(const QJsonObject& o, const char* key, QJsonValue::Type type) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() || v.isNull() || v.type() == type;
}

// Stops at the first key of the wrong kind and names it, as in: A store's "id" isn't text. Missing
// and null keys pass.
tl::expected<void, QString> strings(const QJsonObject& o, std::initializer_list<const char*> keys,
                                    const char* what) {
    for (const char* key : keys)
        if (!presentAs(o, key, QJsonValue::String))
            return tl::unexpected(QStringLiteral("A %1's \"%2\" isn't text.")
                                      .arg(QLatin1String(what), QLatin1String(key)));
    return {};
}

// Keeps "not given" apart from 0, so a job without a percentage isn't shown as one at 0.
std::optional<double> number(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

// Each element of a list that must hold objects, read by readOne.
template <typename T, typename Read>
tl::expected<QList<T>, QString> readList(const QJsonObject& state, const char* key, Read readOne) {
    const QJsonValue v = state.value(QLatin1String(key));
    QList<T> out;
    // A missing or null list is an empty one; any other kind that isn't a list is an error.
    if (v.isUndefined() || v.isNull()) return out;
    if (!v.isArray())
        return tl::unexpected(QStringLiteral("\"%1\" isn't a list.").arg(QLatin1String(key)));
    const QJsonArray list = v.toArray();
    out.reserve(list.size());
    for (const QJsonValue& element : list) {
        if (!element.isObject())
            return tl::unexpected(
                QStringLiteral("An element of \"%1\" isn't an object.").arg(QLatin1String(key)));
        // Called once for each element, in the list's order; PcData::read() counts places by that.
        // The first error ends the reading and the elements read so far are dropped.
        auto one = readOne(element.toObject());
        if (!one) return tl::unexpected(one.error());
        out.push_back(std::move(*one));
    }
    return out;
}

// Only id and name can make a store fail; the other fields are read without a check of their kind
// here.
tl::expected<PcStore, QString> readStore(const QJsonObject& o) {
    if (auto ok = strings(o, {"id", "name"}, "store"); !ok) return tl::unexpected(ok.error());
    PcStore s;
    s.id = text(o.value("id"));
    s.name = text(o.value("name"));
    s.signedIn = isTrue(o.value("signedIn"));
    s.user = text(o.value("user"));
    s.refreshing = isTrue(o.value("refreshing"));
    s.error = text(o.value("error"));
    return s;
}

tl::expected<PcGame, QString> readGame(const QJsonObject& o) {
    if (auto ok = strings(o, {"id", "store", "title"}, "game"); !ok)
        return tl::unexpected(ok.error());
    PcGame g;
    // The object as it came, for PcData::read() to compare with the next state's. It must go on
    // matching the fields below, or an outdated record would be taken over as unchanged.
    g.raw = o;
    g.id = text(o.value("id"));
    g.store = text(o.value("store"));
    g.title = text(o.value("title"));
    g.artCover = text(o.value("artCover"));
    g.artSquare = text(o.value("artSquare"));
    g.artLogo = text(o.value("artLogo"));
    g.artBackground = text(o.value("artBackground"));
    g.developer = text(o.value("developer"));
    g.description = text(o.value("description"));
    g.installed = isTrue(o.value("installed"));
    g.installPath = text(o.value("installPath"));
    // Stays without a value when the size isn't known, while the two play counters below fall back
    // to 0, which the playtime text reads as not played.
    g.installSize = json::integer(o.value("installSize"));
    g.version = text(o.value("version"));
    g.updateAvailable = isTrue(o.value("updateAvailable"));
    g.canRunOffline = isTrue(o.value("canRunOffline"));
    g.thirdParty = text(o.value("thirdParty"));
    g.storeUrl = text(o.value("storeUrl"));
    g.lastPlayed = json::integer(o.value("lastPlayed")).value_or(0);
    g.minutesPlayed = json::integer(o.value("minutesPlayed")).value_or(0);
    g.playing = isTrue(o.value("playing"));
    return g;
}

tl::expected<PcDownload, QString> readDownload(const QJsonObject& o) {
    if (auto ok = strings(o, {"store", "id", "title", "action", "status"}, "job"); !ok)
        return tl::unexpected(ok.error());
    // Checked apart from the texts above because these two have to be numbers; missing or null is
    // still allowed.
    for (const char* key : {"percent", "speed"})
        if (!presentAs(o, key, QJsonValue::Double))
            return tl::unexpected(
                QStringLiteral("A job's \"%1\" isn't a number.").arg(QLatin1String(key)));
    PcDownload d;
    d.store = text(o.value("store"));
    d.id = text(o.value("id"));
    d.title = text(o.value("title"));
    d.art = text(o.value("art"));
    // Replaced only when the state gives a text, so a job without an action or status keeps the
    // values the record starts with.
    if (QString a = text(o.value("action")); !a.isNull()) d.action = a;
    if (QString s = text(o.value("status")); !s.isNull()) d.status = s;
    d.percent = number(o.value("percent"));
    d.downloaded = text(o.value("downloaded"));
    d.speed = number(o.value("speed"));
    d.eta = text(o.value("eta"));
    d.error = text(o.value("error"));
    return d;
}

} // namespace

// "name" is what the state said, while "label" comes from the table of known stores by id, so the
// two can differ.
QVariantMap PcStore::toMap() const {
    return {{"id", id},
            {"name", name},
            {"signedIn", signedIn},
            {"user", user},
            {"error", error},
            {"refreshing", refreshing},
            {"label", storeName(id)}};
}

QString PcGame::storeName() const {
    // The namespace is needed: inside the class, the plain name finds this member, which takes no
    // argument, and hides the free function.
    return pcgames::storeName(store);
}

// An unknown install size becomes an invalid QVariant instead of 0. lastPlayed isn't passed on
// itself; it shows only through the playtime text.
QVariantMap PcGame::toMap() const {
    return {{"key", key()},
            {"id", id},
            {"store", store},
            {"storeName", storeName()},
            {"title", title},
            {"artCover", artCover},
            {"artSquare", artSquare},
            {"artLogo", artLogo},
            {"artBackground", artBackground},
            {"developer", developer},
            {"description", description},
            {"installed", installed},
            {"installPath", installPath},
            {"installSize", installSize ? QVariant(*installSize) : QVariant()},
            {"version", version},
            {"updateAvailable", updateAvailable},
            {"canRunOffline", canRunOffline},
            {"thirdParty", thirdParty},
            {"storeUrl", storeUrl},
            {"minutesPlayed", minutesPlayed},
            {"playtime", pcPlaytime(*this)},
            {"playing", playing}};
}

// Queued, running and paused jobs are open; every other status, unknown ones included, counts as
// ended. activeDownloads() and downloadFor() go by this.
bool PcDownload::open() const {
    return status == QLatin1String("queued") || status == QLatin1String("running") ||
           status == QLatin1String("paused");
}

// A running job is named by what it does, such as "Updating". A status outside the table is shown
// as it came.
QString PcDownload::statusLabel() const {
    if (status == QLatin1String("running")) return actionVerb(action);
    static const std::pair<const char*, const char*> labels[] = {{"queued", "Queued"},
                                                                 {"paused", "Paused"},
                                                                 {"done", "Completed"},
                                                                 {"failed", "Failed"},
                                                                 {"cancelled", "Canceled"}};
    for (const auto& [s, label] : labels)
        if (status == QLatin1String(s)) return QString::fromLatin1(label);
    return status;
}

// percent and speed are invalid QVariants when the state gave none, so a view can tell that from
// 0.
QVariantMap PcDownload::toMap() const {
    return {{"key", key()},
            {"store", store},
            {"storeName", storeName(store)},
            {"id", id},
            {"title", title},
            {"art", art},
            {"action", action},
            {"status", status},
            {"statusLabel", statusLabel()},
            {"open", open()},
            {"percent", percent ? QVariant(*percent) : QVariant()},
            {"downloaded", downloaded},
            {"speed", speed ? QVariant(*speed) : QVariant()},
            {"eta", eta},
            {"error", error}};
}

// previous is only read, and only during the call. The new state is built on the side and returned
// whole, so after an error the caller's previous state is as it was.
tl::expected<PcData, QString> PcData::read(const QJsonValue& value, const PcData* previous) {
    if (!value.isObject()) return tl::unexpected(QStringLiteral("The state isn't an object."));
    const QJsonObject state = value.toObject();
    PcData d;
    auto stores = readList<PcStore>(state, "stores", readStore);
    if (!stores) return tl::unexpected(stores.error());
    // The previous state's games again when the list is equal as a whole (one comparison
    // costs about half of comparing each game on its own); else a game at the same place with
    // an equal object is the previous state's record again.
    d.gamesRaw_ = state.value(QLatin1String("games"));
    const QList<PcGame>* before = previous ? &previous->games_ : nullptr;
    bool same = true;
    tl::expected<QList<PcGame>, QString> games;
    // The test for an array sends a missing or wrong "games" to readList(), which knows what to do
    // with it. It also fails after endPlay(), which leaves gamesRaw_ undefined.
    if (before && d.gamesRaw_.isArray() && d.gamesRaw_ == previous->gamesRaw_) {
        games = *before;
    } else {
        qsizetype place = 0;
        games = readList<PcGame>(state, "games", [&](const QJsonObject& o) {
            // Counts every element, reused or not, so that it stays level with the previous list.
            // Games are compared by place only: one new game at the front shifts the others, and
            // those are read again.
            const qsizetype at = place++;
            if (before && at < before->size() && (*before)[at].raw == o)
                return tl::expected<PcGame, QString>((*before)[at]);
            same = false;
            return readGame(o);
        });
    }
    if (!games) return tl::unexpected(games.error());
    // The size is compared too, as the loop sees only the games still there. If the last of five
    // is gone, the other four all match and same is still true, but the list has changed.
    same = same && before && games->size() == before->size();
    // The first state starts at 0, an unchanged list keeps its number and a changed one adds 1: 3
    // stays 3 or becomes 4.
    d.gamesVersion_ = !previous ? 0 : same ? previous->gamesVersion_ : previous->gamesVersion_ + 1;
    auto downloads = readList<PcDownload>(state, "downloads", readDownload);
    if (!downloads) return tl::unexpected(downloads.error());
    d.stores_ = std::move(*stores);
    d.games_ = std::move(*games);
    d.downloads_ = std::move(*downloads);
    d.installDir_ = text(state.value("installDir"));
    // Makes the folder an empty string instead of a null one when the state has none;
    // toolDownloading below may stay null.
    if (d.installDir_.isNull()) d.installDir_ = QLatin1String("");
    d.toolDownloading_ = text(state.value("toolDownloading"));
    return d;
}

bool PcData::refreshing() const {
    return std::any_of(stores_.begin(), stores_.end(),
                       [](const PcStore& s) { return s.refreshing; });
}

bool PcData::anySignedIn() const {
    return std::any_of(stores_.begin(), stores_.end(), [](const PcStore& s) { return s.signedIn; });
}

int PcData::activeDownloads() const {
    return int(std::count_if(downloads_.begin(), downloads_.end(),
                             [](const PcDownload& d) { return d.open(); }));
}

// Finished jobs for the same game are passed over, and the first open one wins. The pointer goes
// into downloads_ and lasts only as long as that list is unchanged; null when there is no open
// job.
const PcDownload* PcData::downloadFor(const PcGame& game) const {
    for (const PcDownload& d : downloads_)
        if (d.open() && d.store == game.store && d.id == game.id) return &d;
    return nullptr;
}

// Matches store and id together, since an id alone may occur in two stores. The pointer goes into
// games_ and lasts only as long as that list is unchanged.
const PcGame* PcData::game(const QString& store, const QString& id) const {
    for (const PcGame& g : games_)
        if (g.store == store && g.id == id) return &g;
    return nullptr;
}

// Notes that a game has ended without waiting for a new state. True only when something changed,
// so a second call for the same game gives false and leaves the version alone.
bool PcData::endPlay(const QString& store, const QString& id) {
    for (PcGame& g : games_) {
        if (g.store != store || g.id != id) continue;
        if (!g.playing) return false;
        g.playing = false;
        // The same game again for the next state only when that state says so too.
        g.raw.insert(QStringLiteral("playing"), false);
        // The kept list still says the game is playing. A next state saying the same would equal
        // it as a whole and bring back this record with playing false; undefined makes read()
        // compare game by game.
        gamesRaw_ = QJsonValue(QJsonValue::Undefined);
        // If the version goes from 4 to 5 here, a next state that differs only in saying playing
        // is false stays at 5, and one that says true gives 6.
        ++gamesVersion_;
        return true;
    }
    return false;
}

namespace {

constexpr StoreLook kStores[] = {
    {"epic", "Epic Games", "#2A2A2A", "Signs in on Epic's own page, through the tool legendary."},
    {"gog", "GOG", "#86328A", "Signs in on GOG's own page, through the tool gogdl."},
    {"amazon", "Amazon Games", "#FF9900", "Signs in on Amazon's own page, through the tool nile."},
    {"steam", "Steam", "#1B2838",
     "Signs in to Steam directly, through the tool aurelia; the Steam app isn't needed."},
};
// The null name is what tells storeName() to show the id itself.
constexpr StoreLook kOtherStore{nullptr, nullptr, "#9E9E9E", ""};

} // namespace

// Ids are compared exactly, capitals included. An unknown id gets the neutral look, so callers
// always have a colour and a text to show.
StoreLook storeLook(const QString& storeId) {
    for (const StoreLook& look : kStores)
        if (storeId == QLatin1String(look.id)) return look;
    return kOtherStore;
}

QString storeName(const QString& storeId) {
    const StoreLook look = storeLook(storeId);
    return look.name ? QString::fromUtf8(look.name) : storeId;
}

// Units step by 1024, with one decimal only from GB up: 1536 bytes give "2 KB", as 1.5 rounds up,
// and 1610612736 give "1.5 GB". The unit is chosen before rounding, so 1048575 bytes give "1024
// KB". Unknown, zero and negative sizes give a dash.
QString pcSize(std::optional<qint64> bytes) {
    constexpr qint64 mib = 1024 * 1024;
    constexpr qint64 gib = mib * 1024;
    if (!bytes || *bytes <= 0) return QStringLiteral("—");
    if (*bytes == 1) return QStringLiteral("1 byte");
    if (*bytes < 1024) return QStringLiteral("%1 bytes").arg(*bytes);
    const double b = double(*bytes);
    if (*bytes < mib) return QString::number(qint64(std::round(b / 1024))) + QStringLiteral(" KB");
    if (*bytes >= gib) return QString::number(b / double(gib), 'f', 1) + QStringLiteral(" GB");
    return QString::number(qint64(std::round(b / double(mib)))) + QStringLiteral(" MB");
}

// Leaves out the part that is zero: 45 gives "45 m played", 120 "2 h played" and 135 "2 h 15 m
// played". Below one minute, played decides between a very short play and none.
QString pcPlaytime(qint64 minutes, bool played) {
    if (minutes < 1)
        return played ? QStringLiteral("Less than a minute played")
                      : QStringLiteral("Not played yet");
    const qint64 h = minutes / 60;
    const qint64 m = minutes % 60;
    if (h == 0) return QString::number(m) + QStringLiteral(" m played");
    if (m == 0) return QString::number(h) + QStringLiteral(" h played");
    return QStringLiteral("%1 h %2 m played").arg(h).arg(m);
}

QString pcPlaytime(const PcGame& game) {
    // A time of last play above 0 counts as played, so a game opened for a few seconds doesn't
    // read "Not played yet".
    return pcPlaytime(game.minutesPlayed, game.lastPlayed > 0);
}

QString plainError(const QString& text) {
    // Joins the lines and collapses the spaces first, so the phrases below are found across a line
    // break and a tag is at the very start.
    QString s = text.simplified();
    // A transport's sentence names hosts, ports and milliseconds; the couch needs only this.
    static const char* const kNoConnection[] = {"Failed to connect",      "Couldn't connect",
                                                "Could not resolve",      "Connection refused",
                                                "Network is unreachable", "timed out"};
    // Searched anywhere in the text and before anything is cut off: "[cli] ERROR: request timed
    // out" gives only the connection sentence.
    for (const char* words : kNoConnection)
        if (s.contains(QLatin1String(words), Qt::CaseInsensitive))
            return QStringLiteral("There's no connection.");
    // A tool's line: "[DLManager] ERROR: something broke", "[cli] ERROR: ...".
    static const QRegularExpression tag(QStringLiteral(R"(^(\[[^\]]*\]\s*|(error|fatal)\s*:\s*)+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The length tells afterwards whether a tag was removed. "[cli] ERROR: disk full" becomes
    // "Disk full", while a plain "disk full" keeps its small letter. The pattern repeats, so a
    // bracket and the word after it go together; a text of tags alone ends up empty.
    const qsizetype length = s.size();
    s.remove(tag);
    // What was after a tag begins the sentence.
    if (s.size() != length && !s.isEmpty()) s[0] = s[0].toUpper();
    // One line on the page: a tool's raw text is cut, at a word when there is one near the cut
    // (the core's log keeps the whole output).
    if (s.size() > kPlainErrorChars) {
        // The cut leaves room for the ellipsis, so the result never exceeds the limit. With a
        // limit of 100, a last space at 93 keeps 93 characters; one at 30 is below half and would
        // lose too much, so 99 are kept and the word is broken. No space at all gives -1 and ends
        // the same way.
        qsizetype cut = s.lastIndexOf(u' ', kPlainErrorChars - 1);
        if (cut < kPlainErrorChars / 2) cut = kPlainErrorChars - 1;
        s = s.left(cut).trimmed() + QChar(0x2026);
    }
    return s;
}

// stalled matters only for a running job; a paused or queued one keeps its usual label.
QString jobLabel(const PcDownload& job, bool stalled) {
    if (!stalled || job.status != QLatin1String("running")) return job.statusLabel();
    return actionVerb(job.action) + QStringLiteral(" · stalled, no progress for a minute");
}

// An "update" job for a game titled Chess asks "Cancel updating Chess?" with the button "Cancel
// the update". Actions other than update and repair are worded as an install, as in actionVerb().
CancelQuestion cancelQuestion(const PcDownload& job, const QString& title) {
    const QString verb = actionVerb(job.action).toLower();
    const QString noun = job.action == QLatin1String("update")   ? QStringLiteral("update")
                         : job.action == QLatin1String("repair") ? QStringLiteral("repair")
                                                                 : QStringLiteral("install");
    // Both values go into one arg() call, so a title that happens to contain "%1" isn't filled in
    // again. An empty title falls back to the job's own.
    return {QStringLiteral("Cancel %1 %2?").arg(verb, title.isEmpty() ? job.title : title),
            QStringLiteral(
                "It stops and leaves the queue; you can start it again from the game's page."),
            QStringLiteral("Keep going"), QStringLiteral("Cancel the ") + noun};
}

// An unknown or empty action reads as installing.
QString actionVerb(const QString& action) {
    if (action == QLatin1String("update")) return QStringLiteral("Updating");
    if (action == QLatin1String("repair")) return QStringLiteral("Repairing");
    return QStringLiteral("Installing");
}

QString sortLabel(PcSort sort) {
    switch (sort) {
    case PcSort::installed:
        return QStringLiteral("Installed first");
    case PcSort::recent:
        return QStringLiteral("Recently played");
    case PcSort::title:
        break;
    }
    return QStringLiteral("A–Z");
}

QString sortIcon(PcSort sort) {
    switch (sort) {
    case PcSort::installed:
        return QStringLiteral("check");
    case PcSort::recent:
        return QStringLiteral("hourglass");
    case PcSort::title:
        break;
    }
    return QStringLiteral("arrowDown");
}

// Goes round from title to installed to recent and back to title, so repeated presses reach all
// three.
PcSort nextSort(PcSort sort) {
    switch (sort) {
    case PcSort::title:
        return PcSort::installed;
    case PcSort::installed:
        return PcSort::recent;
    case PcSort::recent:
        break;
    }
    return PcSort::title;
}

namespace {

// A game with its title lower-cased once, for the sorts.
struct Keyed {
    QString lower;
    // Points into the PcData's own list, so a Keyed mustn't outlive that list or a change to it.
    const PcGame* game;
    // The game's index in the whole list, not among the filtered ones.
    qsizetype place;
};

// The sorts are stable: games with equal keys keep the state's order, so the list doesn't shuffle
// between two refreshes. Titles are compared lower-cased, by character code and not by a
// language's rules.
std::vector<Keyed> sortedKeyed(std::vector<Keyed> keyed, PcSort sort) {
    const auto byTitle = [](const Keyed& a, const Keyed& b) { return a.lower < b.lower; };
    switch (sort) {
    case PcSort::title:
        std::stable_sort(keyed.begin(), keyed.end(), byTitle);
        break;
    case PcSort::installed:
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
            // Only a difference decides here; within the installed and within the others the title
            // does.
            if (a.game->installed != b.game->installed) return a.game->installed;
            return byTitle(a, b);
        });
        break;
    case PcSort::recent:
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
            // The latest play comes first. Games never played have 0 and so come last, by title
            // among themselves.
            if (a.game->lastPlayed != b.game->lastPlayed)
                return a.game->lastPlayed > b.game->lastPlayed;
            return byTitle(a, b);
        });
        break;
    }
    return keyed;
}

// Copies the games out, so the result no longer depends on the PcData the pointers go into.
QList<PcGame> games(const std::vector<Keyed>& keyed) {
    QList<PcGame> out;
    out.reserve(qsizetype(keyed.size()));
    for (const Keyed& k : keyed)
        out.push_back(*k.game);
    return out;
}

// The one place where filter and order are decided, so shownGames() and shownIndexes() agree: the
// nth index belongs to the nth game.
std::vector<Keyed> shownKeyed(const PcData& data, const QString& search, const QString& filter,
                              bool installedOnly, PcSort sort) {
    // Trimmed, so a search of spaces alone counts as empty and hides nothing. The titles are
    // lower-cased the same way, which makes the search ignore case.
    const QString q = search.trimmed().toLower();
    // Only the word "all" lifts the store filter; an empty filter would keep just the games
    // without a store.
    const bool all = filter == QLatin1String("all");
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(data.games().size()));
    qsizetype place = 0;
    for (const PcGame& g : data.games()) {
        // Counted before the filters skip anything: with the second of three games hidden, the
        // third still has place 2.
        const qsizetype at = place++;
        if (!all && g.store != filter) continue;
        if (installedOnly && !g.installed) continue;
        QString lower = g.title.toLower();
        if (!q.isEmpty() && !lower.contains(q)) continue;
        keyed.push_back({std::move(lower), &g, at});
    }
    return sortedKeyed(std::move(keyed), sort);
}

} // namespace

QList<PcGame> shownGames(const PcData& data, const QString& search, const QString& filter,
                         bool installedOnly, PcSort sort) {
    return games(shownKeyed(data, search, filter, installedOnly, sort));
}

// Gives places in data.games(), valid only for that same list; after a change of gamesVersion_
// they have to be made anew.
QList<qsizetype> shownIndexes(const PcData& data, const QString& search, const QString& filter,
                              bool installedOnly, PcSort sort) {
    QList<qsizetype> out;
    for (const Keyed& k : shownKeyed(data, search, filter, installedOnly, sort))
        out.push_back(k.place);
    return out;
}

QList<PcGame> recentlyPlayed(const PcData& data) {
    std::vector<Keyed> keyed;
    // Games never played are left out altogether, not sorted to the end. The place is a plain 0
    // because games() doesn't read it.
    for (const PcGame& g : data.games())
        if (g.lastPlayed > 0) keyed.push_back({g.title.toLower(), &g, 0});
    QList<PcGame> out = games(sortedKeyed(std::move(keyed), PcSort::recent));
    // Cut after sorting, so the eight latest remain; a shorter list is left as it is.
    if (out.size() > 8) out.resize(8);
    return out;
}

} // namespace vt::pcgames
