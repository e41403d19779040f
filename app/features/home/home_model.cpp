/*
 * Turns the core's last home, progress and upcoming values and the collection rails into the
 * home's row list and its hero. start() subscribes to these sources, and their changes lead to
 * rebuild(), which reads the stored values again, refills the row models by key, hands the new
 * list to rows_ and then tries for a first hero. A change of profile clears the hero and holds
 * back the next pick until a home event arrives or, where the held rows may still be right, a wait
 * ends. That wait and the delay in candidate() share timer_, so starting one cancels the other.
 */
#include "features/home/home_model.h"
#include "vantrel_names.h"

#include "frame/feature_env.h"
#include "frame/tab_pages.h"
#include "lists/title_entries.h"
#include "state/appstate.h"
#include "state/records/home_row.h"
#include "state/records/profile.h"
#include "state/texts.h"

#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>

namespace vt::home {

namespace {

const QString kDot = QStringLiteral("  ·  ");

// Empty facts are dropped before the join so that no separator is left hanging: "Film", "" and "20
// min left" give "Film  ·  20 min left".
QString joinFacts(const QStringList& facts) {
    QStringList kept;
    for (const QString& f : facts)
        if (!f.isEmpty()) kept << f;
    return kept.join(kDot);
}

// The continue card's picture: the background, the artwork service's for an IMDb id, else
// the poster.
QString continueImage(const MetaPreview& title) {
    const QString backdrop = title.backdropUrl();
    return backdrop.isEmpty() ? title.poster() : backdrop;
}

// time is only the sort key for rebuildContinue(); entry alone goes on into the list.
struct ContinueEntry {
    qint64 time;
    lists::KeyedList::Entry entry;
};

ContinueEntry resumeEntry(const WatchProgress& p, const MetaPreview& title) {
    // A position of 30 minutes in 120 gives 0.25. An unknown duration (0 or less) gives 0.0
    // instead of a division by zero, and a position past the end is held at 1.0.
    const qint64 duration = p.durationMs();
    const double fraction =
        duration > 0 ? std::clamp(double(p.positionMs()) / double(duration), 0.0, 1.0) : 0.0;
    QVariantMap data{{"kind", "resume"},
                     {"imageUrl", continueImage(title)},
                     {"logoUrl", QString()},
                     {"badge", QString()},
                     {"progress", fraction},
                     {"label", joinFacts({title.name(), p.episodeLabel(), p.remainingLabel()})},
                     {"title", title.json().toVariantMap()},
                     {"entry", p.json().toVariantMap()}};
    // The "r-" prefix keeps this key apart from upcomingEntry()'s "u-" key, so one video id can
    // stand in both kinds of card in the same list.
    const QString key = "r-" + p.videoId();
    data.insert("key", key);
    return {p.updated(), {key, data, nullptr}};
}

// isNew() is asked before aired(), so an episode for which both hold reads "New episode". Only one
// that is neither gets the airs-in label, which compares two local dates so that the day matches
// the user's calendar.
ContinueEntry upcomingEntry(const UpcomingEpisode& e, const QDateTime& now) {
    const MetaPreview series = e.media();
    QString state;
    if (e.isNew(now))
        state = QStringLiteral("New episode");
    else if (e.aired(now))
        state = QStringLiteral("Next episode");
    else
        state = texts::airsInLabel(e.airsAt().toLocalTime().date(), now.toLocalTime().date(), {});
    // A progress of -1 lies outside the 0 to 1 that resumeEntry() gives, so a card without
    // progress differs from one at its very start.
    QVariantMap data{{"kind", "upcoming"},
                     {"imageUrl", continueImage(series)},
                     {"logoUrl", series.logoUrl()},
                     {"badge", state.toUpper()},
                     {"progress", -1},
                     {"label", joinFacts({series.name(), e.video().label(), state})},
                     {"title", series.json().toVariantMap()},
                     {"video", e.video().json().toVariantMap()}};
    const QString key = "u-" + e.video().id();
    data.insert("key", key);
    return {e.updated(), {key, data, nullptr}};
}

// The row that stands for a home with nothing to show: silent names the add-ons whose rows
// came back empty (none when no add-on offers a home catalogue).
QVariantMap emptyRow(const QStringList& silent) {
    if (silent.isEmpty())
        return {{"kind", "empty"},
                {"title", "Nothing to show yet"},
                {"text", "None of your add-ons offers a catalogue for the home. Install one in "
                         "Settings › Add-ons, or check the connection."}};
    return {{"kind", "empty"},
            {"title", "Nothing to show"},
            {"text", "No titles came from " + silent.join(", ") +
                         ". Check the connection, or install another catalogue add-on in "
                         "Settings › Add-ons."}};
}

} // namespace

// Takes its parts from the program's environment and follows the home tab to keep shown_ current.
// The other constructor has no such link, so its caller must use setShown().
HomeModel::HomeModel(QObject* parent)
    : HomeModel(
          programEnv().core, programEnv().clock, collections::Collections::of(programEnv()),
          [] { return programEnv().now(); },
          [](int size) { return int(QRandomGenerator::global()->bounded(size)); }, parent) {
    programEnv().nav.followTab(this, AppTab::home, [this](bool on) { setShown(on); });
}

// The core, clock and rails are kept as references and must outlive the model. Nothing is
// subscribed or loaded before start().
HomeModel::HomeModel(CoreLink& core, InputClock& clock, collections::Collections& rails, Now now,
                     Pick pick, QObject* parent)
    : QObject(parent), core_(core), clock_(clock), rails_(rails), now_(std::move(now)),
      pick_(std::move(pick)) {}

// Only the timers are cancelled here. The handlers given to core_ stay registered, which is why
// each of them checks its QPointer before touching the model.
HomeModel::~HomeModel() {
    if (timer_) clock_.cancelTimer(timer_);
    if (waitTimer_) clock_.cancelTimer(waitTimer_);
}

void HomeModel::start() {
    if (started_) return;
    started_ = true;
    QPointer<HomeModel> self(this);
    // Both flags must be cleared before rebuild(): it ignores the held rows while heldRowsForeign_
    // is set, and pickInitialHero() does nothing while either one is.
    core_.on(names::event::home, [self](const QJsonValue&) {
        if (!self) return;
        self->heroWaitsForRows_ = false;
        self->heldRowsForeign_ = false;
        self->rebuild();
    });
    // Taken before the handler below is registered, so that a repeat of the current profile isn't
    // seen as a change. If no profile is known yet, the first one to arrive is only noted and the
    // hero stays.
    heroProfile_ = currentProfileKey(core_.last(names::event::profiles));
    core_.on(names::event::profiles, [self](const QJsonValue& v) {
        if (!self) return;
        const QString key = currentProfileKey(v);
        const bool known = !self->heroProfile_.isEmpty();
        if (key == self->heroProfile_) return;
        self->heroProfile_ = key;
        if (!known) return;
        // A card of the former profile may still be waiting in timer_; left running, it would
        // become the hero after the clearing below.
        if (self->timer_) self->clock_.cancelTimer(self->timer_);
        self->heroWaitsForRows_ = true;
        self->hero_.clear();
        self->backdrop_.clear();
        emit self->heroChanged();
        // The core sends a kids profile's rows anew (filtered, and at most a few titles each);
        // until then the rows held, if they hold any title, are the last profile's.
        if (key.endsWith(QLatin1String("/kids")) && self->heldTitles()) {
            // This branch starts no timer: only the next home event ends the hold, however long it
            // takes, since showing the held titles after a wait would defeat its purpose.
            self->heldRowsForeign_ = true;
            self->rebuild();
            return;
        }
        // Rows the core didn't need to send again (the same for both profiles): the ones held.
        self->timer_ = self->clock_.startTimer(kRowsWaitMs, false, [self] {
            if (!self) return;
            self->timer_ = 0;
            self->heroWaitsForRows_ = false;
            self->pickInitialHero();
        });
    });
    for (const char* event : {names::event::progress, names::event::upcoming}) {
        core_.on(event, [self](const QJsonValue&) {
            if (self) self->rebuild();
        });
    }
    connect(&rails_, &collections::Collections::railsChanged, this, &HomeModel::rebuild);
    // Once this has fired, rebuild() no longer takes an absent or empty home for one that is still
    // loading.
    waitTimer_ = clock_.startTimer(kWaitMs, false, [self] {
        if (!self) return;
        self->waitTimer_ = 0;
        self->waited_ = true;
        self->rebuild();
    });
    // Shows the values the core already holds at once; the rails follow through railsChanged after
    // load().
    rebuild();
    rails_.load();
}

// Gives the same model for the same key until rebuild() drops the row, so a row's contents change
// in place. The map owns the model and callers get a plain pointer.
lists::KeyedList* HomeModel::ownRow(const QString& key) {
    auto& slot = rowModels_[key];
    if (!slot) slot = std::make_unique<lists::KeyedList>();
    return slot.get();
}

// The continue row's model is a member and not in the map, hence the separate case. Unlike
// ownRow(), this creates nothing and returns null for an unknown key.
lists::KeyedList* HomeModel::rowModel(const QString& key) const {
    if (key == QLatin1String("continue")) return const_cast<lists::KeyedList*>(&continue_);
    auto it = rowModels_.find(key);
    return it == rowModels_.end() ? nullptr : it->second.get();
}

void HomeModel::rebuildContinue() {
    std::vector<ContinueEntry> entries;
    if (auto progress = ProgressState::read(core_.last(names::event::progress))) {
        for (const WatchProgress& p : progress->continueWatching)
            if (auto title = p.media()) entries.push_back(resumeEntry(p, *title));
    }
    const QDateTime now = now_();
    if (auto upcoming = readList<UpcomingEpisode>(core_.last(names::event::upcoming))) {
        for (const UpcomingEpisode& e : *upcoming)
            entries.push_back(upcomingEntry(e, now));
    }
    // Newest first. The sort is stable, so with equal times a resume card stays ahead of an
    // upcoming one, as it was added first.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const ContinueEntry& a, const ContinueEntry& b) { return a.time > b.time; });
    QList<lists::KeyedList::Entry> list;
    for (ContinueEntry& e : entries)
        list.append(std::move(e.entry));
    continue_.update(std::move(list));
}

// Reads the core's last value and not rows_, so the answer doesn't depend on what is shown. A home
// that can't be read counts as holding no titles.
bool HomeModel::heldTitles() const {
    const auto home = readList<HomeRow>(core_.last(names::event::home));
    if (!home) return false;
    return std::any_of(home->begin(), home->end(),
                       [](const HomeRow& row) { return !row.items().isEmpty(); });
}

void HomeModel::rebuild() {
    rebuildContinue();
    const auto home = readList<HomeRow>(core_.last(names::event::home));
    // Foreign rows are treated as no rows at all, which leads to the shimmer row below.
    const QList<HomeRow> homeRows = home && !heldRowsForeign_ ? *home : QList<HomeRow>();

    QList<lists::KeyedList::Entry> rails;
    for (const QVariant& r : rails_.rails()) {
        const QVariantMap rail = r.toMap();
        // The prefix keeps a rail's key apart from the catalogue keys, as both kinds share
        // rowModels_ and rows_.
        const QString key = "collections " + rail.value("key").toString();
        QList<lists::KeyedList::Entry> folders;
        for (const QVariant& f : rail.value("folders").toList()) {
            QVariantMap folder = f.toMap();
            folders.append({folder.value("id").toString(), folder, nullptr});
        }
        lists::KeyedList* model = ownRow(key);
        model->update(std::move(folders));
        rails.append({key, {{"kind", "rail"}, {"title", rail.value("title")}}, model});
    }

    QList<lists::KeyedList::Entry> list;
    if (continue_.count() > 0)
        list.append(
            {"continue", {{"kind", "continue"}, {"title", "Continue watching"}}, &continue_});
    int catalogues = 0;
    bool railsPlaced = false;
    QStringList silent; // the add-ons of rows that came back empty
    for (const HomeRow& row : homeRows) {
        // A row still loading is kept even without titles. With A filled, B finished empty and C
        // loading, B goes to silent, A and C are listed, and the rails follow C.
        if (!row.loading() && row.items().isEmpty()) {
            if (!row.addonName().isEmpty() && !silent.contains(row.addonName()))
                silent << row.addonName();
            continue;
        }
        QList<QJsonObject> items;
        for (const MetaPreview& m : row.items())
            items.append(m.json());
        lists::KeyedList* model = ownRow(row.key());
        model->update(lists::titleEntries(items));
        list.append({row.key(),
                     {{"kind", "catalog"},
                      {"title", row.title()},
                      {"addonName", row.addonName()},
                      {"loading", row.loading()}},
                     model});
        // Counts only the rows listed, not those skipped above. With fewer than two, the rails go
        // to the end instead.
        if (++catalogues == 2) {
            list.append(rails);
            railsPlaced = true;
        }
    }
    if (!railsPlaced) list.append(rails);
    // Foreign rows keep the shimmer even after waited_ is set. If rows did come but all were
    // empty, the empty row appears at once, without the wait; with a continue row and two rails it
    // goes in at index 1.
    if (homeRows.isEmpty() && (!waited_ || heldRowsForeign_))
        list.append({"shimmer", {{"kind", "shimmer"}}, nullptr});
    else if (catalogues == 0) // first after the continue row, where the catalogues would be
        list.insert(continue_.count() > 0 ? 1 : 0, {"empty", emptyRow(silent), nullptr});
    rows_.update(std::move(list));

    // Models of rows that went away.
    for (auto it = rowModels_.begin(); it != rowModels_.end();) {
        // Must come after rows_.update(): until then the old entries still point to these models,
        // and erasing one earlier would leave a dangling pointer in the list.
        if (rows_.indexOf(it->first) < 0)
            it = rowModels_.erase(it);
        else
            ++it;
    }
    pickInitialHero();
}

// Runs at the end of each rebuild(), but a hero already set is left alone, so new rows don't
// replace it.
void HomeModel::pickInitialHero() {
    if (!hero_.isEmpty() || heroWaitsForRows_ || heldRowsForeign_) return;
    const auto home = readList<HomeRow>(core_.last(names::event::home));
    if (!home) return;
    QList<MetaPreview> all;
    for (const HomeRow& row : *home)
        all.append(row.items());
    // Movies and series with an id starting with "tt" come first; only if there are none are
    // titles with a background taken. A title found in two rows is in the pool twice and so has
    // twice the chance in an even draw.
    QList<MetaPreview> pool;
    for (const MetaPreview& m : all) {
        const QString type = m.type();
        if (m.id().startsWith(QLatin1String("tt")) &&
            (type == QLatin1String("movie") || type == QLatin1String("series")))
            pool.append(m);
    }
    if (pool.isEmpty()) {
        for (const MetaPreview& m : all)
            if (!m.background().isNull()) pool.append(m);
    }
    if (pool.isEmpty()) return;
    // The pool has at least one title here, and pick_ must return an index below its size, as the
    // result isn't checked.
    const MetaPreview chosen = pool[pick_(int(pool.size()))];
    setHero(chosen.json(), chosen.backdropUrl());
}

// Each call restarts the delay. With cards active at 0 ms and 200 ms, the first is dropped and the
// second becomes the hero at 480 ms.
void HomeModel::candidate(const QVariantMap& title) {
    if (heldRowsForeign_) return;
    if (timer_) clock_.cancelTimer(timer_);
    const QJsonObject json = QJsonObject::fromVariantMap(title);
    QPointer<HomeModel> self(this);
    timer_ = clock_.startTimer(kCandidateMs, false, [self, json] {
        if (!self) return;
        self->timer_ = 0;
        // Checked when the delay ends, not when it starts, so leaving the screen in between keeps
        // the old hero.
        if (!self->shown_) return;
        const MetaPreview m(json);
        const QString backdrop = m.backdropUrl();
        self->setHero(json, backdrop.isEmpty() ? m.poster() : backdrop);
    });
}

// Uses the program's environment even in a model that was built with parts of its own.
void HomeModel::openAddons() {
    FeatureEnv& env = programEnv();
    TabPages::of(env).show(env, AppTab::settings, QStringLiteral("addons"));
}

void HomeModel::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged();
}

void HomeModel::setHero(const QJsonObject& title, const QString& backdrop) {
    const MetaPreview m(title);
    QStringList genres = m.genres();
    if (genres.size() > 3) genres = genres.mid(0, 3);
    hero_ = {{"key", lists::titleKey(title)},
             {"id", m.id()},
             {"type", m.type()},
             {"name", m.name()},
             {"logoUrl", m.logoUrl()},
             {"rating", m.rating()},
             {"releaseInfo", json::text(title.value("releaseInfo"))},
             {"kindLabel", m.isSeries() ? "Series" : "Movie"},
             {"genres", genres.join(kDot)},
             {"description", m.description()},
             {"item", title.toVariantMap()}};
    backdrop_ = backdrop;
    // Emitted only after both members are set, because the hero and backdrop properties share this
    // signal and are read again on it.
    emit heroChanged();
}

} // namespace vt::home
