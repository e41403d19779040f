/*
 * Reads the core's retro state through typed accessors and turns it into the words, lists and
 * colours the screens show. RetroData's constructor builds the game list, the id index and the
 * absent folders once; the other accessors look into the kept JSON on each call. The free
 * functions change nothing they are given and return new values. For the library, tabsFor yields
 * tab ids, gamesIn turns one of them and a sort into a list, and matching can narrow that list by
 * the search text.
 */
#include "features/games/retro_data.h"

#include "bridge/json_read.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>

namespace vt::games {

namespace {

// A missing key and a value of another type both give an empty string, so callers need only one
// test for "absent".
QString textOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Absent or unreadable numbers count as 0, which suits totals and times; year and players stay
// optional because there 0 would look like a real value.
qint64 countOf(const QJsonObject& o, const char* key) {
    return json::integer(o.value(QLatin1String(key))).value_or(0);
}

// Hours 0 and 12 both give 0 modulo 12 and must show as 12: 00:30 becomes "12:30 AM" and 21:05
// becomes "9:05 PM". Minutes are padded to two digits, the hour is not.
QString hourAndMinutes(const QTime& time) {
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() >= 12 ? QStringLiteral("PM") : QStringLiteral("AM"));
}

const QString kDot = QStringLiteral("  ·  ");

} // namespace

QString RetroGame::id() const {
    return textOf(game_, "id");
}
QString RetroGame::title() const {
    return textOf(game_, "title");
}
QString RetroGame::system() const {
    return textOf(game_, "system");
}
QString RetroGame::systemName() const {
    return textOf(game_, "systemName");
}
QString RetroGame::boxart() const {
    return textOf(game_, "boxart");
}
QString RetroGame::snap() const {
    return textOf(game_, "snap");
}
QString RetroGame::titleScreen() const {
    return textOf(game_, "titleScreen");
}
QString RetroGame::genre() const {
    return textOf(game_, "genre");
}
QString RetroGame::developer() const {
    return textOf(game_, "developer");
}
QString RetroGame::description() const {
    return textOf(game_, "description");
}
std::optional<qint64> RetroGame::year() const {
    return json::integer(game_.value("year"));
}
std::optional<qint64> RetroGame::players() const {
    return json::integer(game_.value("players"));
}
qint64 RetroGame::seconds() const {
    return countOf(game_, "seconds");
}
qint64 RetroGame::sessions() const {
    return countOf(game_, "sessions");
}
qint64 RetroGame::lastPlayed() const {
    return countOf(game_, "lastPlayed");
}
bool RetroGame::completed() const {
    return json::isTrue(game_.value("completed"));
}

QString RetroGame::facts() const {
    QStringList parts;
    if (auto y = year()) parts << QString::number(*y);
    if (!genre().isEmpty()) parts << genre();
    if (!developer().isEmpty()) parts << developer();
    return parts.join(kDot);
}

// An unknown year or player count goes out as an invalid QVariant, which QML sees as undefined
// rather than 0. The colours are looked up from the system id, not read from the game's JSON.
QVariantMap RetroGame::toMap() const {
    const auto [from, to] = systemColors(system());
    const auto y = year();
    const auto p = players();
    return {{"id", id()},
            {"title", title()},
            {"system", system()},
            {"systemName", systemName()},
            {"boxart", boxart()},
            {"snap", snap()},
            {"titleScreen", titleScreen()},
            {"genre", genre()},
            {"developer", developer()},
            {"description", description()},
            {"year", y ? QVariant(*y) : QVariant()},
            {"players", p ? QVariant(*p) : QVariant()},
            {"seconds", seconds()},
            {"sessions", sessions()},
            {"lastPlayed", lastPlayed()},
            {"completed", completed()},
            {"played", played()},
            {"facts", facts()},
            {"colorA", from},
            {"colorB", to}};
}

// state_ must be filled before the body runs, since folders() reads it.
RetroData::RetroData(QJsonObject state) : state_(std::move(state)) {
    const QJsonArray games = state_.value("games").toArray();
    games_.reserve(games.size());
    for (const QJsonValue& g : games) {
        // The index stores positions, not pointers, so it stays right when games_ is copied along
        // with its RetroData. The insert has to come before the append, while the size is still
        // the new game's position. A repeated id overwrites the earlier position, though both
        // games stay in the list.
        index_.insert(textOf(g.toObject(), "id"), games_.size());
        games_.append(RetroGame(g.toObject()));
    }
    // This touches the disk once for each folder at construction, so missingFolders() itself costs
    // nothing and doesn't notice a folder that goes away later.
    for (const QString& folder : folders())
        if (!QFileInfo(folder).isDir()) missing_.append(folder);
}

// The pointer leads into games_, so it must not be kept longer than this RetroData.
const RetroGame* RetroData::find(const QString& id) const {
    const auto it = index_.constFind(id);
    return it == index_.constEnd() ? nullptr : &games_[*it];
}

bool RetroData::installed() const {
    return json::isTrue(state_.value("installed"));
}
bool RetroData::scanning() const {
    return json::isTrue(state_.value("scanning"));
}
QStringList RetroData::folders() const {
    return json::texts(state_.value("folders"));
}
QString RetroData::downloading() const {
    return textOf(state_, "downloading");
}
QString RetroData::error() const {
    return textOf(state_, "error");
}
QJsonObject RetroData::stats() const {
    return state_.value("stats").toObject();
}

// Null both when nothing runs and when the running game's id isn't in the list, so null alone
// doesn't prove that no game is running.
const RetroGame* RetroData::running() const {
    const QJsonValue running = state_.value("running");
    if (!running.isObject()) return nullptr;
    return find(textOf(running.toObject(), "id"));
}

// Seconds are dropped, not rounded: 3900 gives "1 h 5 m", 7200 gives "2 h" and 119 gives "1 m".
// Zero and negative values read as not played.
QString playtime(qint64 seconds) {
    if (seconds < 60)
        return seconds > 0 ? QStringLiteral("Under a minute") : QStringLiteral("Not played yet");
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    if (h == 0) return QStringLiteral("%1 m").arg(m);
    if (m == 0) return QStringLiteral("%1 h").arg(h);
    return QStringLiteral("%1 h %2 m").arg(h).arg(m);
}

QString duration(qint64 seconds) {
    return seconds > 59 ? playtime(seconds) : QStringLiteral("0 m");
}

// Counts calendar days in local time, not spans of 24 hours: a game played at 23:50 and looked at
// 00:10 was played "Yesterday". Times below 1 ms stand for no play at all.
QString whenPlayed(qint64 ms, const QDateTime& now) {
    if (ms < 1) return QStringLiteral("Never");
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const qint64 days = at.date().daysTo(now.toLocalTime().date());
    if (days == 0) return QStringLiteral("Today");
    if (days == 1) return QStringLiteral("Yesterday");
    static const std::array<const char*, 7> weekdays{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday, hence the minus one; months below
    // start at 1 as well. The names come from these tables, so they stay English whatever the
    // system's locale.
    if (days < 7) return QString::fromLatin1(weekdays[at.date().dayOfWeek() - 1]);
    static const std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QStringLiteral("%1 %2")
        .arg(QString::fromLatin1(months[at.date().month() - 1]))
        .arg(at.date().day());
}

// Expects an hour from 0 to 23; 0 gives "12 AM" and 18 gives "6 PM".
QString hourText(int hour) {
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return QString::number(twelve) + (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString clockText(const QTime& time) {
    return hourAndMinutes(time);
}

QString savedAt(qint64 ms, const QDateTime& now) {
    return whenPlayed(ms, now) + QStringLiteral(", ") +
           hourAndMinutes(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).time());
}

// An id that is in none of the groups falls through to the purple pair at the end, so a new system
// still gets a gradient before it is added here.
std::pair<QColor, QColor> systemColors(const QString& system) {
    struct Group {
        std::initializer_list<const char*> ids;
        const char* from;
        const char* to;
    };
    static const std::array<Group, 5> groups{{
        {{"nes", "snes", "n64", "vb"}, "#8E1F2F", "#3A1C5C"},
        {{"gb", "gbc", "gba", "nds"}, "#3B4B9A", "#1C6E6A"},
        {{"genesis", "sms", "gg", "segacd", "32x"}, "#0D47A1", "#1B1B3A"},
        {{"psx", "psp"}, "#37474F", "#1A237E"},
        {{"arcade"}, "#B23C17", "#4A148C"},
    }};
    for (const Group& g : groups) {
        for (const char* id : g.ids)
            if (system == QLatin1String(id))
                return {QColor(QLatin1String(g.from)), QColor(QLatin1String(g.to))};
    }
    return {QColor(0x4A, 0x2A, 0x7A), QColor(0x2A, 0x1A, 0x40)};
}

QString sortLabel(RetroSort sort) {
    switch (sort) {
    case RetroSort::title:
        return QStringLiteral("A–Z");
    case RetroSort::recent:
        return QStringLiteral("Recently played");
    case RetroSort::mostPlayed:
        return QStringLiteral("Most played");
    case RetroSort::year:
        return QStringLiteral("Release year");
    }
    return {};
}

// Steps through the enum's order and wraps from year (3) to title (0). The 4 is the number of
// RetroSort values and must change with them, as must sortLabel's switch.
RetroSort nextSort(RetroSort sort) {
    return static_cast<RetroSort>((static_cast<int>(sort) + 1) % 4);
}

// One pass counts the games of each system, using a hash from system id to position in groups. A
// tab takes its label from the first game seen of that system.
QList<RetroTab> tabsFor(const RetroData& data) {
    qsizetype played = 0;
    QList<RetroTab> groups;
    QHash<QString, qsizetype> at;
    for (const RetroGame& g : data.games()) {
        played += g.lastPlayed() > 0;
        const QString system = g.system();
        auto it = at.constFind(system);
        if (it == at.constEnd()) {
            it = at.insert(system, groups.size());
            groups.append({system, g.systemName(), 0, true});
        }
        ++groups[*it].count;
    }
    // Sorting moves the groups, so the positions in the hash are useless from here on. Systems
    // with equal labels keep the order in which they first appeared.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const RetroTab& a, const RetroTab& b) { return a.label < b.label; });
    QList<RetroTab> tabs;
    // The recent tab is left out while no game has a last-played time; the tab for all games is
    // there even for an empty library.
    if (played > 0) tabs.append({"recent", "Recently played", int(played), false});
    tabs.append({"all", "All games", int(data.games().size()), false});
    tabs.append(groups);
    return tabs;
}

// The recent tab has a fixed order, latest first, and ignores the sort argument. Any other tab id
// except "all" is taken as a system id, so an unknown one gives an empty list.
QList<RetroGame> gamesIn(const RetroData& data, const QString& tab, RetroSort sort) {
    QList<RetroGame> out;
    if (tab == QLatin1String("recent")) {
        for (const RetroGame& g : data.games())
            if (g.lastPlayed() > 0) out.append(g);
        std::stable_sort(out.begin(), out.end(), [](const RetroGame& a, const RetroGame& b) {
            return a.lastPlayed() > b.lastPlayed();
        });
        return out;
    }
    const bool all = tab == QLatin1String("all");
    for (const RetroGame& g : data.games())
        if (all || g.system() == tab) out.append(g);
    // Holds each game's lower-cased title and sort key, worked out once instead of in every
    // comparison.
    struct Keyed {
        QString title;
        qint64 key;
        RetroGame game;
    };
    QList<Keyed> keyed;
    keyed.reserve(out.size());
    for (const RetroGame& g : out) {
        // Keys are made so that one ascending comparison serves each sort: counts and times are
        // negated to put the largest first, so 500 and 200 become -500 and -200. Sorting by title
        // leaves all keys at 0 and lets the title decide.
        qint64 key = 0;
        switch (sort) {
        case RetroSort::title:
            break;
        case RetroSort::recent:
            key = -g.lastPlayed();
            break;
        case RetroSort::mostPlayed:
            key = -g.seconds();
            break;
        case RetroSort::year:
            // Games without a year go after those with real years.
            key = g.year().value_or(9999);
            break;
        }
        keyed.append({g.title().toLower(), key, g});
    }
    // Equal keys fall back to the title, and equal titles keep the library's order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.title < b.title;
    });
    out.clear();
    for (const Keyed& k : keyed)
        out.append(k.game);
    return out;
}

// Lowering the case must come first, since the pattern treats capitals as separators. "Super Mario
// Bros. 3" becomes "super mario bros 3"; accented letters count as separators too, so "Pokémon"
// becomes "pok mon".
QString normalText(const QString& text) {
    static const QRegularExpression nonWord(QStringLiteral("[^a-z0-9]+"));
    return text.toLower().replace(nonWord, QStringLiteral(" ")).trimmed();
}

// Each word of the query must occur somewhere in the title or system name, in any order and also
// inside a longer word: "bros mar" finds "Super Mario Bros.". A query with no letters or digits in
// a–z and 0–9 returns the list unfiltered. The order of the games is kept.
QList<RetroGame> matching(const QList<RetroGame>& games, const QString& query) {
    const QStringList words = normalText(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return games;
    QList<RetroGame> out;
    for (const RetroGame& g : games) {
        const QString text = normalText(g.title() + QLatin1Char(' ') + g.systemName());
        if (std::all_of(words.begin(), words.end(),
                        [&](const QString& w) { return text.contains(w); }))
            out.append(g);
    }
    return out;
}

// Takes 52 off the width, then fits columns with gaps of 14 between them. Adding one gap before
// dividing by 138 makes up for the last column having none, so tiles are at least 124 wide unless
// the minimum of two columns forces them narrower. A width of 1000 leaves 948, and 962 / 138 gives
// 6 columns; tiles are (948 - 70) / 6, about 146.3, and the pitch about 206.3.
GridLayout gridLayout(double width) {
    const double usable = width - 52;
    GridLayout layout;
    layout.columns = std::clamp(int(std::floor((usable + 14) / 138)), 2, 12);
    layout.tile = (usable - (layout.columns - 1) * 14) / layout.columns;
    layout.pitch = layout.tile + 44 + 16;
    return layout;
}

// The zero test guards the division. Halves round up, so 1 of 8, or 12.5, shows as "13%".
QString completedShare(qint64 completed, qint64 played) {
    if (played == 0) return QStringLiteral("–");
    return QString::number(std::llround(double(completed) * 100 / double(played))) + "%";
}

// Builds a sentence such as "Mostly Puzzle games, usually in the evening." from the first genre
// listed and the busiest part of the day. Either half may be missing; the second then starts with
// "You play mostly". The genres aren't sorted here, so the order in stats decides which one is
// named.
QString profileSummary(const QJsonObject& stats) {
    const QJsonArray genres = stats.value("genres").toArray();
    std::array<qint64, 24> hours{};
    qint64 total = 0;
    for (const QJsonValue& row : stats.value("heatmap").toArray()) {
        const QJsonArray cells = row.toArray();
        // Adds the same hour of every row together. Short rows are accepted and cells past the
        // 24th are ignored, which keeps the index inside hours.
        for (int h = 0; h < 24 && h < cells.size(); ++h) {
            const qint64 cell = json::integer(cells[h]).value_or(0);
            hours[std::size_t(h)] += cell;
            total += cell;
        }
    }
    if (genres.isEmpty() && total == 0)
        return QStringLiteral("Your profile builds itself as you play.");
    QStringList phrases;
    if (!genres.isEmpty())
        phrases << QStringLiteral("Mostly ") + genres[0].toObject().value("genre").toString() +
                       QStringLiteral(" games");
    if (total > 0) {
        auto sum = [&](std::initializer_list<int> hs) {
            qint64 s = 0;
            for (int h : hs)
                s += hours[std::size_t(h)];
            return s;
        };
        // The four parts cover each of the 24 hours exactly once, so their sums add up to total.
        // On a tie the earlier part wins, because only a larger sum replaces the best.
        const std::array<std::pair<const char*, qint64>, 4> parts{{
            {"in the morning", sum({5, 6, 7, 8, 9, 10, 11})},
            {"in the afternoon", sum({12, 13, 14, 15, 16})},
            {"in the evening", sum({17, 18, 19, 20, 21})},
            {"late at night", sum({22, 23, 0, 1, 2, 3, 4})},
        }};
        const auto* best = &parts[0];
        for (const auto& p : parts)
            if (p.second > best->second) best = &p;
        phrases << (phrases.isEmpty() ? QStringLiteral("You play mostly ")
                                      : QStringLiteral("usually ")) +
                       QString::fromLatin1(best->first);
    }
    return phrases.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// An empty cell gets a faint white instead of the scale's start, so it stands apart from a little
// play. The square root lifts low values: 25 on a scale of 100 lands halfway to the accent, not a
// quarter of the way. A scale below 1 is raised to 1, which avoids dividing by zero.
QColor heatColor(double cell, double scale, const QColor& accent) {
    if (cell <= 0) return QColor::fromRgbF(1, 1, 1, 0.05f);
    const double t = std::sqrt(std::clamp(cell / std::max(scale, 1.0), 0.0, 1.0));
    const QColor from(0x5B, 0x2B, 0xB5);
    auto mix = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(mix(from.redF(), accent.redF()), mix(from.greenF(), accent.greenF()),
                            mix(from.blueF(), accent.blueF()));
}

} // namespace vt::games
