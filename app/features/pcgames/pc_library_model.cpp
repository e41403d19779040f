/*
 * Turns the store's snapshot and the user's view (search, filter, installed only, sort) into the
 * library's cards, chips and labels. Every change, whether a new state or a user's choice, ends in
 * rebuild(), which remakes as few cards as it can, updates the two lists and then calls tell() to
 * notify the property groups that moved. The filter, installed only and sort are written back to
 * the store, so they outlast this model; the search text is not.
 */
#include "features/pcgames/pc_library_model.h"

#include "features/pcgames/pc_routes.h"
#include "features/pcgames/pc_stores_routes.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include <QSet>

namespace vt::pcgames {

PcLibraryModel::PcLibraryModel(QObject* parent) : PcLibraryModel(programEnv(), parent) {}

PcLibraryModel::PcLibraryModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), store_(PcGamesStore::of(env)), data_(store_.data()),
      view_(store_.remembered()) {
    connect(&store_, &PcGamesStore::changed, this, [this] {
        data_ = store_.data();
        rebuild();
    });
    rebuild();
}

QString PcLibraryModel::refreshLabel() const {
    return refreshing() ? QStringLiteral("Refreshing…") : QStringLiteral("Refresh library");
}

QString PcLibraryModel::toolLine() const {
    const QString& tool = data_->toolDownloading();
    return tool.isNull() ? QString() : QStringLiteral("Getting ") + tool + QStringLiteral("…");
}

QString PcLibraryModel::downloadsLabel() const {
    const int open = data_->activeDownloads();
    return open > 0 ? QStringLiteral("Downloads · %1").arg(open) : QStringLiteral("Downloads");
}

// Counts the whole library, whatever the search or filter, and names the signed-in stores: "12
// games · 3 installed · A, B". The names are filled in last, so a percent sign in one can't be
// taken for a placeholder.
QString PcLibraryModel::summary() const {
    if (!signedIn()) return {};
    qsizetype installed = 0;
    for (const PcGame& g : data_->games())
        installed += g.installed;
    QStringList names;
    for (const PcStore& s : data_->stores())
        if (s.signedIn) names << s.name;
    return QStringLiteral("%1 games · %2 installed · %3")
        .arg(data_->games().size())
        .arg(installed)
        .arg(names.join(QStringLiteral(", ")));
}

void PcLibraryModel::setSearch(const QString& text) {
    // Setting the same text again must not use up the first focus, so this check comes before
    // focusTaken().
    if (text == search_) return;
    focusTaken();
    search_ = text;
    rebuild();
}

// A one-way latch: the first search, view change or page opened clears the flag and signals once;
// later calls do nothing.
void PcLibraryModel::focusTaken() {
    if (!firstFocus_) return;
    firstFocus_ = false;
    emit firstFocusChanged();
}

bool PcLibraryModel::recentShown() const {
    return recent_.count() > 0 && search_.isEmpty() && view_.filter == QLatin1String("all") &&
           !view_.installedOnly;
}

// The loading text needs an empty library, not just an empty grid: a search without matches during
// a refresh still reads "No games match."
QString PcLibraryModel::emptyText() const {
    if (grid_.count() > 0) return {};
    if (refreshing() && data_->games().isEmpty()) return QStringLiteral("Loading your games…");
    return QStringLiteral("No games match.");
}

// Changes this model's copy of the view first, then stores it whole, so a model made later starts
// from the same choices.
template <typename Change> void PcLibraryModel::set(Change change) {
    focusTaken();
    change(view_);
    store_.remembered() = view_;
    rebuild();
}

void PcLibraryModel::setFilter(const QString& filter) {
    set([&](PcRemembered& v) { v.filter = filter; });
}

void PcLibraryModel::toggleInstalled() {
    set([](PcRemembered& v) { v.installedOnly = !v.installedOnly; });
}

void PcLibraryModel::cycleSort() {
    set([](PcRemembered& v) { v.sort = nextSort(v.sort); });
}

void PcLibraryModel::refresh() {
    // A press during a refresh sends nothing; the result of one that is sent comes back as a new
    // state through the store's changed().
    if (refreshing()) return;
    env_.core.send(names::cmd::pcgames_refresh, {});
}

void PcLibraryModel::openGame(const QString& store, const QString& id) {
    focusTaken();
    env_.nav.push(new PcGameRoute(store, id));
}

void PcLibraryModel::openDownloads() {
    focusTaken();
    env_.nav.push(new PcDownloadsRoute);
}

void PcLibraryModel::openStores() {
    focusTaken();
    env_.nav.push(new PcStoresRoute);
}

// A null job leaves out jobLine and jobShare, so hasJob has to be checked first. Art falls back on
// null: the square picture to the cover, the wide one from cover to background to square.
QVariantMap PcLibraryModel::cardEntry(const PcGame& game, const PcDownload* job, bool stalled) {
    QVariantMap e{{"store", game.store},
                  {"id", game.id},
                  {"title", game.title},
                  {"storeName", game.storeName()},
                  {"art", game.artSquare.isNull() ? game.artCover : game.artSquare},
                  {"wideArt", !game.artCover.isNull()        ? game.artCover
                              : !game.artBackground.isNull() ? game.artBackground
                                                             : game.artSquare},
                  {"installed", game.installed},
                  {"updateAvailable", game.updateAvailable},
                  {"playing", game.playing},
                  {"playtime", game.playing ? QStringLiteral("Playing now") : pcPlaytime(game)},
                  {"dimmed", !game.installed && !job},
                  {"hasJob", job != nullptr}};
    if (job) {
        const bool counting = job->status == QLatin1String("running") && job->percent;
        const QString percent =
            job->percent ? QString::number(qRound64(*job->percent)) + u'%' : QString();
        // Stalled wins over the percentage, but for a running job only. At 41.6 percent a stalled
        // job reads "Stalled at 42%", a moving one its action's verb and "42%", and jobShare stays
        // unrounded at 0.416. A running job without a percent, or one in another status, shows its
        // status label.
        e["jobLine"] = stalled && job->status == QLatin1String("running")
                           ? (percent.isEmpty() ? QStringLiteral("Stalled")
                                                : QStringLiteral("Stalled at ") + percent)
                       : counting ? actionVerb(job->action) + u' ' + percent
                                  : job->statusLabel();
        e["jobShare"] = job->percent ? *job->percent / 100.0 : 0.0;
    }
    return e;
}

namespace {

bool sameJob(const QHash<QString, PcDownload>& was, const QHash<QString, PcDownload>& is,
             const QString& key) {
    const auto a = was.constFind(key), b = is.constFind(key);
    // With the key missing on either side, the two are the same only if it is missing on both.
    if (a == was.cend() || b == is.cend()) return (a == was.cend()) == (b == is.cend());
    return *a == *b;
}

} // namespace

// Compares the new jobs and stalls with those of the last run to decide which cards can be kept.
// jobs_, stalled_, entries_ and rowOf_ therefore hold the old values until the cards are made.
void PcLibraryModel::rebuild() {
    // Each game's open job: the first open one in the queue's order.
    QHash<QString, PcDownload> jobs;
    for (const PcDownload& d : data_->downloads())
        if (d.open() && !jobs.contains(d.key())) jobs.insert(d.key(), d);
    const auto jobOf = [&](const QString& key) {
        const auto it = jobs.constFind(key);
        return it == jobs.cend() ? nullptr : &*it;
    };
    QSet<QString> stalled;
    for (const PcDownload& d : std::as_const(jobs))
        if (store_.stalled(d)) stalled.insert(d.key());
    // A job is the same card's when it is equal and as stalled as it was.
    const auto same = [&](const QString& key) {
        return sameJob(jobs_, jobs, key) && stalled_.contains(key) == stalled.contains(key);
    };
    const auto entryOf = [&](const PcGame& g, const QString& key) {
        return cardEntry(g, jobOf(key), stalled.contains(key));
    };

    const quint64 version = data_->gamesVersion();
    const bool sameGames = shown_.valid && shown_.gamesVersion == version;
    // With the games and the view unchanged, filtering and sorting again would give the same
    // places, so that work is skipped.
    if (sameGames && shown_.search == search_ && shown_.view == view_) {
        // The same cards in the same order: only those whose job changed are made again.
        QSet<QString> keys(jobs_.keyBegin(), jobs_.keyEnd());
        // Old and new keys are joined so that a job that has gone is visited too and its card
        // loses the job line.
        for (auto it = jobs.keyBegin(); it != jobs.keyEnd(); ++it)
            keys.insert(*it);
        for (const QString& key : std::as_const(keys)) {
            // A job's game may be outside the current search or filter; it then has no row.
            const qsizetype row = rowOf_.value(key, -1);
            if (row < 0 || same(key)) continue;
            // places maps a row to an index in games(): with places {4, 0, 7}, row 1 shows
            // games()[0]. The equal version is what keeps those indexes valid here.
            entries_[row].data = entryOf(data_->games()[shown_.places[row]], key);
        }
    } else {
        shown_ = {version, search_, view_,
                  shownIndexes(*data_, search_, view_.filter, view_.installedOnly, view_.sort),
                  true};
        QList<lists::KeyedList::Entry> next;
        QHash<QString, qsizetype> rows;
        next.reserve(shown_.places.size());
        rows.reserve(shown_.places.size());
        for (qsizetype place : std::as_const(shown_.places)) {
            const PcGame& g = data_->games()[place];
            QString key = g.key();
            // A new search or sort moves cards without changing them, so they are copied from
            // their old rows. With a new games version their titles or flags may differ, so none
            // is reused.
            const qsizetype was = sameGames ? rowOf_.value(key, -1) : -1;
            QVariantMap entry = was >= 0 && same(key) ? entries_[was].data : entryOf(g, key);
            rows.insert(key, next.size());
            next.push_back({std::move(key), std::move(entry)});
        }
        // Replaced only after the loop, which still reads the old entries and rows.
        entries_ = std::move(next);
        rowOf_ = std::move(rows);
    }
    jobs_ = std::move(jobs);
    stalled_ = std::move(stalled);
    // entries_ is kept here as well, because the next run patches or reuses it.
    grid_.update(entries_);

    QList<lists::KeyedList::Entry> recent;
    for (const PcGame& g : recentlyPlayed(*data_))
        recent.push_back({g.key(), cardEntry(g, nullptr)});
    recent_.update(std::move(recent));

    QVariantList chips{QVariantMap{{"id", "all"}, {"label", QStringLiteral("All")}}};
    for (const PcStore& s : data_->stores())
        if (s.signedIn) chips << QVariantMap{{"id", s.id}, {"label", s.name}};
    tell();
    // The chips are compared as a whole, so a job's progress doesn't make QML rebuild the row.
    if (chips != chips_) {
        chips_ = std::move(chips);
        emit chipsChanged();
    }
}

// Must run after both lists are updated: recentShown() and emptyText() read their counts.
void PcLibraryModel::tell() {
    // A job's progress moves its card only; a letter typed moves the view and what it shows.
    if (changedSince(libraryTold_, {signedIn(), summary(), downloadsLabel()}))
        emit libraryChanged();
    if (changedSince(refreshTold_, {refreshing(), refreshLabel(), toolLine()}))
        emit refreshChanged();
    if (changedSince(viewTold_,
                     {search_, view_.filter, view_.installedOnly, sortLabelText(), sortIconName()}))
        emit viewChanged();
    if (changedSince(shownTold_, {recentShown(), emptyText()})) emit shownChanged();
}

} // namespace vt::pcgames
