/*
 * Keeps the library page's tab, sort, query and selection, and derives what it shows from them and
 * the store's games. A change of tab, sort or query goes through rebuild(), which settles the
 * current tab and has rebuildGrid() filter the games, update the grid, find the selected game and
 * arm the request for its description. A new selection repeats only the last two steps. Focus is
 * asked for by signal and stays wanted until the right tile reports that it has it.
 */
#include "features/games/retro_library_view.h"
#include "vantrel_names.h"

#include "features/games/retro_launch.h"
#include "features/games/retro_store.h"
#include "input/bindings.h"
#include "input/typed_key.h"

#include <algorithm>

namespace vt::games {

namespace {

using input::RemoteCommand;

constexpr input::RemoteBinding<RetroLibraryView> kRemote[] = {
    {RemoteCommand::channelUp, &RetroLibraryView::nextTab},
    {RemoteCommand::channelDown, &RetroLibraryView::previousTab},
    {RemoteCommand::search, &RetroLibraryView::searchCommand},
    {RemoteCommand::menu, &RetroLibraryView::menuCommand},
};

const QString kDot = QStringLiteral("  ·  ");

QColor towardWhite(const QColor& c, double share) {
    return QColor::fromRgbF(float(c.redF() + (1 - c.redF()) * share),
                            float(c.greenF() + (1 - c.greenF()) * share),
                            float(c.blueF() + (1 - c.blueF()) * share));
}

QString counted(qsizetype n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

} // namespace

RetroLibraryView::RetroLibraryView(FeatureEnv& env, RetroStore& store, RetroLaunch& launch,
                                   QObject* parent)
    : QObject(parent), RetroView(env, store, launch) {
    // Read before rebuild(), which picks the tab, the order and the selected game from these
    // three.
    const RetroRemembered& r = store_.remembered();
    tab_ = r.tab;
    selected_ = r.selected;
    sort_ = r.sort;
    followStore(this, [this] { rebuild(); });
    rebuild();
}

RetroLibraryView::~RetroLibraryView() {
    if (describeTimer_) env_.clock.cancelTimer(describeTimer_);
    RetroRemembered& r = store_.remembered();
    r.tab = tab_;
    r.selected = selected_;
    r.sort = sort_;
}

// tab_ is the tab asked for, current_ the one found. When tab_ isn't among the tabs the first one
// shows, but tab_ keeps its id, so a system that comes back with a later state is current again.
void RetroLibraryView::rebuild() {
    tabs_ = tabsFor(*data_);
    current_ = tabs_.value(0);
    for (const RetroTab& t : tabs_)
        if (t.id == tab_) current_ = t;
    rebuildGrid();
    emit libraryChanged();
    emit tabsChanged();
    emit searchChanged();
}

// The order matters: findSelected() searches the new matches_, and the signals and describeSoon()
// rely on what it found.
void RetroLibraryView::rebuildGrid() {
    tabGames_ = gamesIn(*data_, current_.id, sort_);
    matches_ = matching(tabGames_, query_);
    const QDateTime now = env_.now();
    QList<lists::KeyedList::Entry> entries;
    entries.reserve(matches_.size());
    for (const RetroGame& g : matches_) {
        QVariantMap m = g.toMap();
        m.insert("subtitle", subtitle(g, current_.id, now));
        entries.append({g.id(), m});
    }
    grid_.update(std::move(entries));
    emit matchesChanged();
    findSelected();
    emit selectionChanged();
    if (focusWanted_) emit focusTileChanged();
    describeSoon();
}

// On a system's tab, a missing year or a game without sessions just leaves its part out; with
// neither the subtitle is empty.
QString RetroLibraryView::subtitle(const RetroGame& g, const QString& tab, const QDateTime& now) {
    if (tab == QLatin1String("recent"))
        return whenPlayed(g.lastPlayed(), now) + kDot + playtime(g.seconds());
    if (tab == QLatin1String("all")) return g.systemName();
    QStringList parts;
    if (auto y = g.year()) parts << QString::number(*y);
    if (g.sessions() >= 1) parts << playtime(g.seconds());
    return parts.join(kDot);
}

QString RetroLibraryView::headerLine() const {
    if (scanning()) return QStringLiteral("Looking for new games…");
    QSet<QString> systems;
    for (const RetroGame& g : data_->games())
        systems.insert(g.system());
    return counted(data_->games().size(), "game", "games") + kDot +
           counted(systems.size(), "system", "systems");
}

QString RetroLibraryView::emptyTitle() const {
    if (scanning()) return QStringLiteral("Looking for games…");
    const QStringList& missing = data_->missingFolders();
    if (missing.isEmpty()) return QStringLiteral("No games found yet");
    return missing.size() == 1 ? QStringLiteral("A ROM folder isn't there")
                               : QStringLiteral("Some ROM folders aren't there");
}

QString RetroLibraryView::emptyHint() const {
    if (scanning()) return QStringLiteral("Vantrel is looking through your ROM folders.");
    const QStringList& missing = data_->missingFolders();
    if (missing.isEmpty())
        return QStringLiteral("Put each game in its system's folder inside your ROM folder (Super "
                              "Nintendo (SNES), PlayStation…), then scan again.");
    // The games are fine where they were: the folder itself is gone, so say which and how to
    // get it back rather than how to sort files.
    return QStringLiteral("Vantrel can't find %1. If it's on a drive, plug the drive in; if it "
                          "moved, choose it again in ROM folders. Then scan again.")
        .arg(missing.join(QStringLiteral(", ")));
}

QVariantList RetroLibraryView::tabs() const {
    QVariantList out;
    // Marks one tab at most, the first system's, wherever the other tabs end.
    bool firstSystem = true;
    for (const RetroTab& t : tabs_) {
        const auto [a, b] = systemColors(t.id);
        QVariantMap m{{"id", t.id},
                      {"label", t.label},
                      {"count", t.count},
                      {"isSystem", t.isSystem},
                      {"current", t.id == current_.id},
                      {"icon", t.id == QLatin1String("recent") ? QStringLiteral("rewind")
                               : t.id == QLatin1String("all")  ? QStringLiteral("grid")
                                                               : QString()},
                      {"colorA", towardWhite(a, 0.35)},
                      {"colorB", towardWhite(b, 0.35)},
                      {"firstSystem", t.isSystem && firstSystem}};
        if (t.isSystem) firstSystem = false;
        out.append(m);
    }
    return out;
}

QString RetroLibraryView::searchLabel() const {
    if (!searchOpen_) return QStringLiteral("Search");
    const QString q = query_.trimmed();
    if (q.isEmpty()) return QStringLiteral("Close search");
    return QLatin1Char('"') + q + QStringLiteral("\"  ·  Close");
}

QString RetroLibraryView::queryHint() const {
    if (current_.id == QLatin1String("all")) return QStringLiteral("Search all games");
    return QStringLiteral("Search ") + current_.label;
}

// The total is the current tab's, not the library's: 3 matches on a tab of 40 read "3 of 40
// games".
QString RetroLibraryView::countLine() const {
    const QString all = QString::number(tabGames_.size()) + QStringLiteral(" games");
    if (query_.trimmed().isEmpty()) return all;
    return QString::number(matches_.size()) + QStringLiteral(" of ") + all;
}

QString RetroLibraryView::noMatchTitle() const {
    return QStringLiteral("Nothing matches \"") + query_.trimmed() + QLatin1Char('"');
}

QString RetroLibraryView::noMatchHint() const {
    return current_.id == QLatin1String("all")
               ? QStringLiteral("Try fewer letters.")
               : QStringLiteral("Try fewer letters, or search All games.");
}

// Points into matches_, so it holds only until the next rebuildGrid(); use it at once and don't
// store it.
const RetroGame* RetroLibraryView::selectedGame() const {
    return shownAt_ >= 0 && shownAt_ < matches_.size() ? &matches_[shownAt_] : nullptr;
}

// The selected game among the matches, found once a change (every tile reads its id).
void RetroLibraryView::findSelected() {
    // The first match stands in when the selected game is filtered out. selected_ isn't changed,
    // so deleting the letters that hid the game brings it back.
    shownAt_ = matches_.isEmpty() ? -1 : 0;
    for (qsizetype i = 0; i < matches_.size(); ++i)
        if (matches_[i].id() == selected_) {
            shownAt_ = i;
            break;
        }
    shownId_ = shownAt_ >= 0 ? matches_[shownAt_].id() : QString();
    shownMap_ = selectedMap();
}

QVariantMap RetroLibraryView::selectedMap() const {
    const RetroGame* g = selectedGame();
    if (!g) return {};
    QVariantMap m = g->toMap();
    QStringList people;
    if (!g->genre().isEmpty()) people << g->genre();
    if (!g->developer().isEmpty()) people << g->developer();
    if (g->players().value_or(0) > 1) people << QStringLiteral("1–%1 players").arg(*g->players());
    m.insert("people", people.join(kDot));
    m.insert("playedFor", playtime(g->seconds()) + QStringLiteral(" played"));
    m.insert("lastPlayedText",
             QStringLiteral("Last played ") + whenPlayed(g->lastPlayed(), env_.now()).toLower());
    return m;
}

QVariantMap RetroLibraryView::gridFor(double width) const {
    const GridLayout l = gridLayout(width);
    return {{"columns", l.columns}, {"tile", l.tile}, {"pitch", l.pitch}};
}

// Hiding the view also calls describeSoon(), which then finds no game to describe and cancels a
// waiting request.
void RetroLibraryView::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (shown_) backToGrid();
    describeSoon();
}

void RetroLibraryView::select(const QString& id) {
    if (id == selected_) return;
    selected_ = id;
    findSelected();
    emit selectionChanged();
    // The wanted tile follows the selection, so a focus not yet taken is announced again for the
    // new one.
    if (focusWanted_) emit focusTileChanged();
    describeSoon();
}

void RetroLibraryView::choose(const QString& id) {
    select(id);
    emit playFocusRequested();
}

void RetroLibraryView::click(const QString& id) {
    const qint64 now = env_.clock.nowUs();
    // The clock counts in microseconds, hence the factor of 1000. Both clicks must hit the same
    // game.
    const bool twice = lastClicked_ == id && now - lastClickUs_ < kDoubleClickMs * 1000;
    // Forgotten after a double click, so a quick third click starts a new pair instead of playing
    // again.
    lastClicked_ = twice ? QString() : id;
    lastClickUs_ = now;
    select(id);
    if (twice) play(id);
}

void RetroLibraryView::play(const QString& id, int slot) {
    launch_.quickPlay(id, slot);
}

// Waits before asking, and a move to another game cancels the wait, so running along the tiles
// asks only for the game where the selection rests.
void RetroLibraryView::describeSoon() {
    const RetroGame* g = shown_ ? selectedGame() : nullptr;
    const QString id = g ? g->id() : QString();
    // The selection moved on: the game it left is not asked for, even when the new one needs
    // no asking.
    if (describeTimer_ && describing_ != id) {
        env_.clock.cancelTimer(describeTimer_);
        describeTimer_ = 0;
    }
    // Nothing starts without a shown game, when it has its text, when it was asked for before, or
    // when its timer already runs; the last keeps frequent rebuilds from putting the request off.
    if (!g || !g->description().isEmpty() || described_.contains(id) || describeTimer_) return;
    describing_ = id;
    // Cancelled with the view: the timer never runs after it.
    describeTimer_ = env_.clock.startTimer(500, false, [this, id] {
        describeTimer_ = 0;
        if (described_.contains(id)) return;
        // Noted when the request goes out, not when the timer starts, so a game passed over can
        // still be asked for later. An unanswered one isn't asked for again by this view.
        described_.insert(id);
        // The reply is not read: the text comes with the next "retro" state.
        env_.core.call(names::cmd::retro_describe, {{"id", id}}, [](auto) {});
    });
}

// The wish outlives this signal: rebuildGrid() and select() repeat it until tileFocused() hears
// from the shown game's tile. Another tile taking the focus doesn't end it.
void RetroLibraryView::backToGrid() {
    focusWanted_ = true;
    emit focusTileChanged();
}

void RetroLibraryView::tileFocused(const QString& id) {
    if (!focusWanted_ || id != shownId_) return;
    focusWanted_ = false;
    emit focusTileChanged();
}

void RetroLibraryView::open(const QString& tab, bool search) {
    tab_ = tab;
    // Must come before openSearch(), which notes current_ as the tab to return to; closing the
    // search then leads to the tab opened here.
    rebuild();
    if (search)
        openSearch();
    else
        backToGrid();
}

void RetroLibraryView::leave() {
    searchOpen_ = false;
    query_.clear();
    rebuild();
}

void RetroLibraryView::homeButton() {
    if (hasGames())
        emit homeRequested();
    else
        env_.nav.pop();
}

// The query is left alone, so an open search goes on filtering in the new tab.
void RetroLibraryView::setTab(const QString& id, bool focusGrid) {
    tab_ = id;
    rebuild();
    emit tabSet();
    if (focusGrid) backToGrid();
}

void RetroLibraryView::stepTab(int step) {
    const qsizetype n = tabs_.size();
    if (n == 0) return;
    qsizetype at = -1;
    for (qsizetype i = 0; i < n; ++i)
        if (tabs_[i].id == tab_) at = i;
    // Adding n before the second % keeps the result from being negative, as % keeps the sign in
    // C++: with 5 tabs, stepping back from 0 gives (-1 + 5) % 5 = 4, and on from 4 gives 0.
    const qsizetype next = ((at + step) % n + n) % n;
    // While the search is open the focus isn't sent to the grid, so typing can go on.
    setTab(tabs_[next].id, !searchOpen_);
}

void RetroLibraryView::cycleSort() {
    sort_ = nextSort(sort_);
    // Stored at once, while the tab and selection wait for the destructor.
    store_.remembered().sort = sort_;
    rebuild();
    emit tabSet();
}

// Changes the state only; the caller must rebuild. Call it just when the search is closed, or
// tabBefore_ would be overwritten with the search's own tab.
void RetroLibraryView::beginSearch() {
    tabBefore_ = current_.id;
    searchOpen_ = true;
    tab_ = QStringLiteral("all");
}

void RetroLibraryView::openSearch() {
    if (!searchOpen_) beginSearch();
    // The keyboard takes the focus, not a tile asked for before.
    focusWanted_ = false;
    rebuild();
    emit focusTileChanged();
    emit focusKeyboard();
}

void RetroLibraryView::closeSearch() {
    searchOpen_ = false;
    query_.clear();
    // Goes back only from "all", where the search began; a tab chosen during the search stays.
    if (tab_ == QLatin1String("all")) tab_ = tabBefore_;
    rebuild();
    emit focusSearchButton();
}

// A text over the limit is refused whole and the old query stays, with no rebuild; onKey() relies
// on the answer.
bool RetroLibraryView::type(const QString& text) {
    if (text.size() > kMaxQuery) return false;
    query_ = text;
    rebuild();
    return true;
}

void RetroLibraryView::deleteLast() {
    if (!query_.isEmpty()) type(query_.left(query_.size() - 1));
}

void RetroLibraryView::toggleCompleted(const QString& id) {
    const RetroGame* g = data_->find(id);
    if (!g) return;
    env_.core.send(names::cmd::retro_complete, {{"id", id}, {"completed", !g->completed()}});
}

// Returns false for each key it doesn't use, such as Backspace with nothing to delete.
bool RetroLibraryView::onKey(int key, const QString& text, int modifiers) {
    if (input::shortcutHeld(modifiers)) return false;
    if (key == Qt::Key_Backspace) {
        if (!searchOpen_ || query_.isEmpty()) return false;
        deleteLast();
        return true;
    }
    // A space counts only while the search is open.
    const std::optional<QChar> c = input::typedCharacter(text);
    if (!c || (*c == u' ' && !searchOpen_)) return false;
    if (!searchOpen_) beginSearch(); // the focus stays where it is
    // beginSearch() may just have changed the tab, so the lists must be rebuilt even when the text
    // is refused.
    if (!type(query_ + text)) rebuild();
    return true;
}

// Undoes one layer a press: the search first, then the details; false means that nothing was left
// to close here.
bool RetroLibraryView::onBack(bool inDetails) {
    if (searchOpen_)
        closeSearch();
    else if (inDetails)
        backToGrid();
    else
        return false;
    return true;
}

bool RetroLibraryView::onCommand(RemoteCommand command) {
    return input::dispatch<RetroLibraryView>(*this, kRemote, command);
}

bool RetroLibraryView::nextTab() {
    stepTab(1);
    return true;
}

bool RetroLibraryView::previousTab() {
    stepTab(-1);
    return true;
}

bool RetroLibraryView::searchCommand() {
    // With the search already open only the focus moves; the query and its matches stay.
    if (searchOpen_)
        emit focusKeyboard();
    else
        openSearch();
    return true;
}

bool RetroLibraryView::menuCommand() {
    // No game is shown when the tab is empty or nothing matches, so there is no dialog to ask for.
    if (selectedId().isEmpty()) return false;
    emit gameDialogRequested(selectedId());
    return true;
}

} // namespace vt::games
