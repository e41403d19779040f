/*
 * Turns the store's games into finished lists for the front page, and its buttons into signals.
 * Each store change runs rebuild(), which picks the first row's games, lays them out in columns,
 * groups the library by system and then announces it all. The selected game is kept as a bare id
 * and looked up at each reading, so the id may outlast the game. Playing goes straight to the
 * launcher.
 */
#include "features/games/retro_home.h"

#include "bridge/json_read.h"
#include "features/games/retro_launch.h"
#include "features/games/retro_store.h"
#include "input/bindings.h"

#include <QHash>
#include <algorithm>

namespace vt::games {

namespace {

using input::RemoteCommand;

constexpr input::RemoteBinding<RetroHome> kRemote[] = {
    {RemoteCommand::menu, &RetroHome::showDialog},
    {RemoteCommand::search, &RetroHome::searchLibrary},
    {RemoteCommand::channelUp, &RetroHome::openAll},
    {RemoteCommand::channelDown, &RetroHome::openAll},
};

QString counted(qsizetype n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

QVariantList maps(const QList<RetroGame>& games) {
    QVariantList out;
    out.reserve(games.size());
    for (const RetroGame& g : games)
        out.append(g.toMap());
    return out;
}

QList<RetroGame> byTitle(const QList<RetroGame>& games) {
    QList<RetroGame> out = games;
    std::stable_sort(out.begin(), out.end(), [](const RetroGame& a, const RetroGame& b) {
        return a.title().toLower() < b.title().toLower();
    });
    return out;
}

// Games never played are dropped, not put last, so the result may be empty; rebuild() takes that
// as its sign to go by title.
QList<RetroGame> recentFirst(const QList<RetroGame>& games) {
    QList<RetroGame> out;
    for (const RetroGame& g : games)
        if (g.lastPlayed() > 0) out.append(g);
    std::stable_sort(out.begin(), out.end(), [](const RetroGame& a, const RetroGame& b) {
        return a.lastPlayed() > b.lastPlayed();
    });
    return out;
}

} // namespace

RetroHome::RetroHome(FeatureEnv& env, RetroStore& store, RetroLaunch& launch, QObject* parent)
    : QObject(parent), RetroView(env, store, launch), game_(store.remembered().homeGame) {
    followStore(this, [this] { rebuild(); });
    rebuild();
}

RetroHome::~RetroHome() {
    store_.remembered().homeGame = game_;
}

void RetroHome::rebuild() {
    const QList<RetroGame> recent = recentFirst(data_->games());
    // One played game is enough to keep unplayed ones out: with 3 played of 50, the row holds
    // those 3 and isn't filled up.
    first_ = (recent.isEmpty() ? byTitle(data_->games()) : recent).mid(0, kFirstRowSize);
    // The big tile, then the other games in columns of two (top, bottom), then "My games".
    firstRow_.clear();
    const QVariantList games = heroGames();
    if (!games.isEmpty())
        firstRow_.append(QVariantMap{{"kind", "big"}, {"games", games.mid(0, 1)}});
    // Pairs start after the big tile: 9 games give i = 1, 3, 5 and 7, four full columns. With 4
    // games the last column, at i = 3, holds one, as mid() stops at the end.
    for (qsizetype i = 1; i < games.size(); i += 2)
        firstRow_.append(QVariantMap{{"kind", "pair"}, {"games", games.mid(i, 2)}});
    firstRow_.append(QVariantMap{{"kind", "link"}, {"games", QVariantList()}});
    rows_ = systemRows();
    // Announced last: a listener may read the properties back at once, so all the lists must be
    // complete by now.
    emit rowsChanged();
    emit gameChanged();
    emit statusChanged();
    emit firstFocusChanged();
}

// Captions are stored as finished text in the first row, so new wording needs the lists built
// again.
void RetroHome::refresh() {
    rebuild();
}

void RetroHome::enter() {
    if (!firstFocusPlaced_) return;
    firstFocusPlaced_ = false;
    emit firstFocusChanged();
}

QVariantList RetroHome::heroGames() const {
    QVariantList out;
    for (const RetroGame& g : first_) {
        QVariantMap m = g.toMap();
        m.insert("caption", caption(g));
        out.append(m);
    }
    return out;
}

QString RetroHome::caption(const RetroGame& g) const {
    if (g.lastPlayed() <= 0) return g.systemName();
    return QStringLiteral("Last played ") + whenPlayed(g.lastPlayed(), env_.now()).toLower();
}

QVariantList RetroHome::systemRows() const {
    // The hash has no order of its own, so this list keeps one. Each system in it has at least one
    // game, as first() below requires.
    QList<QString> order;
    QHash<QString, QList<RetroGame>> groups;
    for (const RetroGame& g : data_->games()) {
        if (!groups.contains(g.system())) order.append(g.system());
        groups[g.system()].append(g);
    }
    std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) {
        return groups[a].first().systemName() < groups[b].first().systemName();
    });
    QVariantList rows;
    for (const QString& system : order) {
        QList<RetroGame> games = groups[system];
        const QString name = games.first().systemName();
        // Equal times, such as those of two games at 0, fall back to the title.
        std::stable_sort(games.begin(), games.end(), [](const RetroGame& a, const RetroGame& b) {
            if (a.lastPlayed() != b.lastPlayed()) return a.lastPlayed() > b.lastPlayed();
            return a.title().toLower() < b.title().toLower();
        });
        // 18 games all fit and give "Open"; 19 give "See all", with 18 tiles but a count of 19.
        const bool more = games.size() > kRowSize;
        rows.append(QVariantMap{
            {"key", QStringLiteral("sys:") + system},
            {"title", name},
            {"count", games.size()},
            {"games", maps(games.mid(0, kRowSize))},
            {"tab", system},
            {"linkTitle", more ? QStringLiteral("See all") : QStringLiteral("Open")},
            {"linkSubtitle", QString::number(games.size()) + QStringLiteral(" in ") + name}});
    }
    QList<RetroGame> done;
    for (const RetroGame& g : data_->games())
        if (g.completed()) done.append(g);
    if (!done.isEmpty())
        rows.append(QVariantMap{{"key", QStringLiteral("done")},
                                {"title", QStringLiteral("Completed")},
                                {"count", done.size()},
                                {"games", maps(done)},
                                {"tab", QString()}});
    return rows;
}

QString RetroHome::libraryCount() const {
    return counted(data_->games().size(), "game", "games");
}

// A remembered game that left the library is replaced by the first tile here only; game_ keeps its
// id, so the selection returns if the game does.
QString RetroHome::gameId() const {
    if (data_->find(game_)) return game_;
    return first_.isEmpty() ? QString() : first_.first().id();
}

QVariantMap RetroHome::game() const {
    const RetroGame* g = data_->find(gameId());
    if (!g) return {};
    QVariantMap m = g->toMap();
    QStringList facts{g->systemName()};
    if (auto y = g->year()) facts << QString::number(*y);
    if (!g->genre().isEmpty()) facts << g->genre();
    facts << (g->played() ? playtime(g->seconds()) + QStringLiteral(" played")
                          : QStringLiteral("Not played yet"));
    m.insert("line", facts.join(QStringLiteral("   ·   ")));
    m.insert("caption", caption(*g));
    return m;
}

QString RetroHome::statusLine() const {
    if (data_->scanning()) return QStringLiteral("Looking for new games…");
    return duration(json::integer(data_->stats().value("seconds")).value_or(0)) +
           QStringLiteral(" played");
}

// Compares game_ itself: a selected game outside the first row has no tile here, so the first one
// gets the focus.
QString RetroHome::firstFocusKey() const {
    if (firstFocusPlaced_ || first_.isEmpty()) return {};
    for (const RetroGame& g : first_)
        if (g.id() == game_) return QStringLiteral("hero:") + g.id();
    return QStringLiteral("hero:") + first_.first().id();
}

void RetroHome::tookFirstFocus() {
    if (firstFocusPlaced_) return;
    firstFocusPlaced_ = true;
    emit firstFocusChanged();
}

void RetroHome::setGame(const QString& id) {
    if (id.isEmpty() || id == game_) return;
    game_ = id;
    emit gameChanged();
}

void RetroHome::play(const QString& id) {
    launch_.quickPlay(id);
}

// rebuild() puts played games in first_ whenever there are any, so its first entry answers for the
// whole library.
void RetroHome::openMyGames() {
    const bool played = !first_.isEmpty() && first_.first().lastPlayed() > 0;
    emit libraryRequested(played ? QStringLiteral("recent") : QStringLiteral("all"), false);
}

void RetroHome::openRow(const QString& tab) {
    emit libraryRequested(tab, false);
}

void RetroHome::openSearch() {
    emit libraryRequested(QStringLiteral("all"), true);
}

// With size 1000, origin 0, content 3000 and margins of 50, offsets run from -50 to 2050. An item
// at 500 gives 500 - 50 - 40 = 410; one at 0 gives -90, held at -50; one at 2900 gives 2810, held
// at 2050.
double RetroHome::leadingOffset(double at, double size, double origin, double content,
                                double before, double after) {
    const double first = origin - before;
    // Content shorter than the list would put the end before the start; max() prevents that, since
    // std::clamp needs its bounds in order.
    const double last = std::max(first, origin + content + after - size);
    return std::clamp(at - before - 0.04 * size, first, last);
}

bool RetroHome::onCommand(RemoteCommand command) {
    return input::dispatch<RetroHome>(*this, kRemote, command);
}

bool RetroHome::showDialog() {
    if (gameId().isEmpty()) return false;
    emit gameDialogRequested(gameId());
    return true;
}

bool RetroHome::searchLibrary() {
    openSearch();
    return true;
}

bool RetroHome::openAll() {
    emit libraryRequested(QStringLiteral("all"), false);
    return true;
}

} // namespace vt::games
