#include "retro_screen_model.h"
#include "vantrel_names.h"

#include "json_read.h"
#include "remote_command.h"
#include "retro_store.h"

#include <QHash>
#include <algorithm>

namespace vt::games {

namespace {

const QString kDot = QStringLiteral("  ·  ");

QColor towardWhite(const QColor& c, double share) {
    return QColor::fromRgbF(float(c.redF() + (1 - c.redF()) * share),
                            float(c.greenF() + (1 - c.greenF()) * share),
                            float(c.blueF() + (1 - c.blueF()) * share));
}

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

QList<RetroGame> recentFirst(const QList<RetroGame>& games) {
    QList<RetroGame> out;
    for (const RetroGame& g : games)
        if (g.lastPlayed() > 0) out.append(g);
    std::stable_sort(out.begin(), out.end(), [](const RetroGame& a, const RetroGame& b) {
        return a.lastPlayed() > b.lastPlayed();
    });
    return out;
}

QList<RetroGame> firstRow(const RetroData& data) {
    QList<RetroGame> recent = recentFirst(data.games());
    QList<RetroGame> row = recent.isEmpty() ? byTitle(data.games()) : recent;
    return row.mid(0, 9);
}

} // namespace

RetroScreenModel::RetroScreenModel(QObject* parent) : RetroScreenModel(programEnv(), parent) {}

RetroScreenModel::RetroScreenModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), store_(RetroStore::of(env)), data_(store_.data()) {
    const RetroRemembered& r = store_.remembered();
    homeMode_ = r.homeMode;
    homeGame_ = r.homeGame;
    tab_ = r.tab;
    selected_ = r.selected;
    sort_ = r.sort;
    connect(&store_, &RetroStore::changed, this, [this] {
        data_ = store_.data();
        rebuild();
        takeDialogRequest();
    });
    connect(&store_, &RetroStore::dialogRequested, this, &RetroScreenModel::takeDialogRequest);
    clock_ = clockText(env_.now().toLocalTime().time());
    clockTimer_ = env_.clock.startTimer(15000, true, [this] { tick(); });
    rebuild();
}

RetroScreenModel::~RetroScreenModel() {
    *alive_ = false;
    env_.clock.cancelTimer(clockTimer_);
    if (describeTimer_) env_.clock.cancelTimer(describeTimer_);
    RetroRemembered& r = store_.remembered();
    r.homeMode = homeMode_;
    r.homeGame = homeGame_;
    r.tab = tab_;
    r.selected = selected_;
    r.sort = sort_;
}

void RetroScreenModel::setRouteSeq(qint64 seq) {
    if (seq == routeSeq_) return;
    routeSeq_ = seq;
    emit routeSeqChanged();
    takeDialogRequest();
}

void RetroScreenModel::tick() {
    clock_ = clockText(env_.now().toLocalTime().time());
    emit clockChanged();
    emit changed(); // the "Last played" wording moves with the day
}

QString RetroScreenModel::view() const {
    if (!data_->loaded()) return QStringLiteral("loading");
    if (!data_->installed()) return QStringLiteral("missing");
    if (data_->folders().isEmpty()) return QStringLiteral("setup");
    if (homeMode_ && hasGames()) return QStringLiteral("home");
    return QStringLiteral("library");
}

bool RetroScreenModel::onTop() const {
    return routeSeq_ < 0 || env_.nav.isTop(routeSeq_);
}

void RetroScreenModel::rebuild() {
    tabs_ = tabsFor(*data_);
    current_ = tabs_.value(0);
    for (const RetroTab& t : tabs_)
        if (t.id == tab_) current_ = t;
    rebuildGrid();
    emit changed();
    emit homeGameChanged();
}

void RetroScreenModel::rebuildGrid() {
    tabGames_ = gamesIn(*data_, current_.id, sort_);
    matches_ = matching(tabGames_, query_);
    const QDateTime now = env_.now();
    QList<browse::KeyedList::Entry> entries;
    entries.reserve(matches_.size());
    for (const RetroGame& g : matches_) {
        QVariantMap m = g.toMap();
        m.insert("subtitle", subtitle(g, current_.id, now));
        entries.append({g.id(), m});
    }
    grid_.update(std::move(entries));
    findSelected();
    emit selectionChanged();
    describeSoon();
}

QString RetroScreenModel::subtitle(const RetroGame& g, const QString& tab, const QDateTime& now) {
    if (tab == QLatin1String("recent"))
        return whenPlayed(g.lastPlayed(), now) + kDot + playtime(g.seconds());
    if (tab == QLatin1String("all")) return g.systemName();
    QStringList parts;
    if (auto y = g.year()) parts << QString::number(*y);
    if (g.sessions() >= 1) parts << playtime(g.seconds());
    return parts.join(kDot);
}

QString RetroScreenModel::headerLine() const {
    if (scanning()) return QStringLiteral("Looking for new games…");
    QSet<QString> systems;
    for (const RetroGame& g : data_->games())
        systems.insert(g.system());
    return counted(data_->games().size(), "game", "games") + kDot +
           counted(systems.size(), "system", "systems");
}

QString RetroScreenModel::statusLine() const {
    if (scanning()) return QStringLiteral("Looking for new games…");
    return duration(json::integer(data_->stats().value("seconds")).value_or(0)) +
           QStringLiteral(" played");
}

QVariantList RetroScreenModel::tabs() const {
    QVariantList out;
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

QString RetroScreenModel::tabLabel(const QString& id) const {
    for (const RetroTab& t : tabs_)
        if (t.id == id) return t.label;
    return {};
}

QString RetroScreenModel::searchLabel() const {
    if (!searchOpen_) return QStringLiteral("Search");
    const QString q = query_.trimmed();
    if (q.isEmpty()) return QStringLiteral("Close search");
    return QLatin1Char('"') + q + QStringLiteral("\"  ·  Close");
}

QString RetroScreenModel::queryHint() const {
    if (current_.id == QLatin1String("all")) return QStringLiteral("Search all games");
    return QStringLiteral("Search ") + current_.label;
}

QString RetroScreenModel::countLine() const {
    const QString all = QString::number(tabGames_.size()) + QStringLiteral(" games");
    if (query_.trimmed().isEmpty()) return all;
    return QString::number(matches_.size()) + QStringLiteral(" of ") + all;
}

QString RetroScreenModel::noMatchTitle() const {
    return QStringLiteral("Nothing matches \"") + query_.trimmed() + QLatin1Char('"');
}

QString RetroScreenModel::noMatchHint() const {
    return current_.id == QLatin1String("all")
               ? QStringLiteral("Try fewer letters.")
               : QStringLiteral("Try fewer letters, or search All games.");
}

const RetroGame* RetroScreenModel::selectedGame() const {
    return shown_ >= 0 && shown_ < matches_.size() ? &matches_[shown_] : nullptr;
}

// The selected game among the matches, found once a change (every tile reads its id).
void RetroScreenModel::findSelected() {
    shown_ = matches_.isEmpty() ? -1 : 0;
    for (qsizetype i = 0; i < matches_.size(); ++i)
        if (matches_[i].id() == selected_) {
            shown_ = i;
            break;
        }
    shownId_ = shown_ >= 0 ? matches_[shown_].id() : QString();
    shownMap_ = selectedMap();
}

QString RetroScreenModel::selectedId() const {
    return shownId_;
}

QVariantMap RetroScreenModel::selected() const {
    return shownMap_;
}

QVariantMap RetroScreenModel::selectedMap() const {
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

QString RetroScreenModel::banner() const {
    if (!data_->downloading().isEmpty()) return QStringLiteral("downloading");
    if (!data_->running()) return data_->error().isEmpty() ? QString() : QStringLiteral("error");
    return QStringLiteral("running");
}

QString RetroScreenModel::bannerText() const {
    const QString kind = banner();
    if (kind == QLatin1String("downloading"))
        return QStringLiteral("Downloading ") + data_->downloading() + QStringLiteral("…");
    if (kind == QLatin1String("error")) return data_->error();
    if (kind == QLatin1String("running"))
        return data_->running()->title() + QStringLiteral(" is still running.");
    return {};
}

QVariantList RetroScreenModel::heroGames() const {
    QVariantList out;
    for (const RetroGame& g : firstRow(*data_)) {
        QVariantMap m = g.toMap();
        m.insert("caption", caption(g));
        out.append(m);
    }
    return out;
}

QString RetroScreenModel::caption(const RetroGame& g) const {
    if (g.lastPlayed() <= 0) return g.systemName();
    return QStringLiteral("Last played ") + whenPlayed(g.lastPlayed(), env_.now()).toLower();
}

QVariantList RetroScreenModel::homeRows() const {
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
        std::stable_sort(games.begin(), games.end(), [](const RetroGame& a, const RetroGame& b) {
            if (a.lastPlayed() != b.lastPlayed()) return a.lastPlayed() > b.lastPlayed();
            return a.title().toLower() < b.title().toLower();
        });
        const bool more = games.size() > kHomeRowSize;
        rows.append(QVariantMap{
            {"key", QStringLiteral("sys:") + system},
            {"title", name},
            {"count", games.size()},
            {"games", maps(games.mid(0, kHomeRowSize))},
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

QString RetroScreenModel::libraryCount() const {
    return counted(data_->games().size(), "game", "games");
}

QString RetroScreenModel::homeGameId() const {
    if (data_->find(homeGame_)) return homeGame_;
    const QList<RetroGame> row = firstRow(*data_);
    return row.isEmpty() ? QString() : row.first().id();
}

QVariantMap RetroScreenModel::homeGame() const {
    const RetroGame* g = data_->find(homeGameId());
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

QString RetroScreenModel::firstFocusId() const {
    const QList<RetroGame> row = firstRow(*data_);
    if (row.isEmpty()) return {};
    for (const RetroGame& g : row)
        if (g.id() == homeGame_) return g.id();
    return row.first().id();
}

QVariantMap RetroScreenModel::gridFor(double width) const {
    const GridLayout l = gridLayout(width);
    return {{"columns", l.columns}, {"tile", l.tile}, {"pitch", l.pitch}};
}

void RetroScreenModel::quickPlay(const QString& id, int slot) {
    if (data_->running()) {
        env_.core.call(names::cmd::retro_pause, {}, [](auto) {});
        return;
    }
    if (launching_) return;
    launching_ = true;
    QJsonObject args{{"id", id}};
    if (slot > 0) args.insert("slot", slot);
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::retro_launch, args,
                   [this, alive, id](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       launching_ = false;
                       if (!r) emit gameDialogRequested(id);
                   });
}

void RetroScreenModel::select(const QString& id) {
    if (id == selected_) return;
    selected_ = id;
    findSelected();
    emit selectionChanged();
    describeSoon();
}

void RetroScreenModel::setHomeGame(const QString& id) {
    if (id.isEmpty() || id == homeGame_) return;
    homeGame_ = id;
    emit homeGameChanged();
}

void RetroScreenModel::describeSoon() {
    const RetroGame* g = view() == QLatin1String("library") ? selectedGame() : nullptr;
    const QString id = g ? g->id() : QString();
    // The selection moved on: the game it left is not asked for, even when the new one needs
    // no asking.
    if (describeTimer_ && describing_ != id) {
        env_.clock.cancelTimer(describeTimer_);
        describeTimer_ = 0;
    }
    if (!g || !g->description().isEmpty() || described_.contains(id) || describeTimer_) return;
    describing_ = id;
    describeTimer_ = env_.clock.startTimer(500, false, [this, id] {
        describeTimer_ = 0;
        if (described_.contains(id)) return;
        described_.insert(id);
        std::weak_ptr<bool> alive = alive_;
        // The reply is not read: the text comes with the next "retro" state. The guard keeps a
        // late answer from reaching a screen that is gone.
        env_.core.call(names::cmd::retro_describe, {{"id", id}}, [alive](auto) {
            if (alive.expired()) return;
        });
    });
}

void RetroScreenModel::takeDialogRequest() {
    if (!data_->loaded() || routeSeq_ < 0 || !onTop()) return;
    const QString id = store_.takeDialogRequest();
    if (!id.isEmpty()) emit gameDialogRequested(id);
}

void RetroScreenModel::openLibrary(const QString& tab, bool search) {
    homeMode_ = false;
    tab_ = tab;
    rebuild();
    emit libraryOpened();
    if (search) openSearch();
}

void RetroScreenModel::goHome() {
    homeMode_ = true;
    searchOpen_ = false;
    query_.clear();
    rebuild();
}

void RetroScreenModel::homeButton() {
    if (hasGames())
        goHome();
    else
        env_.nav.pop();
}

void RetroScreenModel::back() {
    env_.nav.pop();
}

void RetroScreenModel::setTab(const QString& id, bool focusGrid) {
    tab_ = id;
    rebuild();
    emit tabSet(focusGrid);
}

void RetroScreenModel::stepTab(int step) {
    const qsizetype n = tabs_.size();
    if (n == 0) return;
    qsizetype at = -1;
    for (qsizetype i = 0; i < n; ++i)
        if (tabs_[i].id == tab_) at = i;
    const qsizetype next = ((at + step) % n + n) % n;
    setTab(tabs_[next].id, !searchOpen_);
}

void RetroScreenModel::cycleSort() {
    sort_ = nextSort(sort_);
    store_.remembered().sort = sort_;
    rebuild();
    emit tabSet(false);
}

void RetroScreenModel::beginSearch() {
    tabBefore_ = current_.id;
    searchOpen_ = true;
    tab_ = QStringLiteral("all");
}

void RetroScreenModel::openSearch() {
    if (!searchOpen_) beginSearch();
    rebuild();
    emit focusKeyboard();
}

void RetroScreenModel::closeSearch() {
    searchOpen_ = false;
    query_.clear();
    if (tab_ == QLatin1String("all")) tab_ = tabBefore_;
    rebuild();
    emit focusSearchButton();
}

bool RetroScreenModel::type(const QString& text) {
    if (text.size() > kMaxQuery) return false;
    query_ = text;
    rebuild();
    return true;
}

void RetroScreenModel::deleteLast() {
    if (!query_.isEmpty()) type(query_.left(query_.size() - 1));
}

void RetroScreenModel::toggleCompleted(const QString& id) {
    const RetroGame* g = data_->find(id);
    if (!g) return;
    env_.core.send(names::cmd::retro_complete, {{"id", id}, {"completed", !g->completed()}});
}

void RetroScreenModel::dismissError() {
    env_.core.send(names::cmd::retro_dismissError, {});
}

void RetroScreenModel::backToGame() {
    env_.core.call(names::cmd::retro_pause, {}, [](auto) {});
}

void RetroScreenModel::quitGame() {
    env_.core.send(names::cmd::retro_quitGame, {});
}

bool RetroScreenModel::onKey(int key, const QString& text, int modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (key == Qt::Key_Backspace) {
        if (!searchOpen_ || query_.isEmpty()) return false;
        deleteLast();
        return true;
    }
    if (text.size() != 1) return false;
    const char16_t c = text[0].unicode();
    if (c == u' ') {
        if (!searchOpen_) return false;
    } else if (c < 33 || c == 127) {
        return false;
    }
    if (!searchOpen_) beginSearch(); // the focus stays where it is
    if (!type(query_ + text)) rebuild();
    return true;
}

bool RetroScreenModel::onBack(bool inDetails) {
    if (!onTop() || view() != QLatin1String("library")) return false;
    if (searchOpen_)
        closeSearch();
    else if (inDetails)
        emit backToGrid();
    else
        goHome();
    return true;
}

bool RetroScreenModel::onCommand(const QString& name, bool popupOpen) {
    const QString v = view();
    if (!onTop() || popupOpen || (v != QLatin1String("home") && v != QLatin1String("library")) ||
        !hasGames())
        return false;
    using input::RemoteCommand;
    const auto command = input::commandByName(name);
    if (!command) return false;
    if (v == QLatin1String("home")) {
        switch (*command) {
        case RemoteCommand::menu:
            if (homeGameId().isEmpty()) return false;
            emit gameDialogRequested(homeGameId());
            return true;
        case RemoteCommand::search:
            openLibrary(QStringLiteral("all"), true);
            return true;
        case RemoteCommand::channelUp:
        case RemoteCommand::channelDown:
            openLibrary(QStringLiteral("all"));
            return true;
        default:
            return false;
        }
    }
    switch (*command) {
    case RemoteCommand::channelUp:
        stepTab(1);
        return true;
    case RemoteCommand::channelDown:
        stepTab(-1);
        return true;
    case RemoteCommand::search:
        if (searchOpen_)
            emit focusKeyboard();
        else
            openSearch();
        return true;
    case RemoteCommand::menu:
        if (selectedId().isEmpty()) return false;
        emit gameDialogRequested(selectedId());
        return true;
    default:
        return false;
    }
}

} // namespace vt::games
