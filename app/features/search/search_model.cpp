/*
 * Turns the typed text, the home rows, the recent searches and the filters into what the search
 * page shows. A new text goes through set() and a debounce timer to run(), whose reply fills
 * results_list_; below(), body() and the titles are worked out from such state on each read, not
 * stored. Changes end in tell(), which notifies the groups that moved. Home rows, link words and
 * recent searches arrive only after start(). Callbacks given to the core and the clock hold a weak
 * alive_, so one that fires after the model is gone does nothing.
 */
#include "features/search/search_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/search/search_link.h"
#include "frame/feature_env.h"
#include "input/typed_key.h"
#include "lists/title_entries.h"
#include "state/records/home_row.h"
#include "state/records/profile.h"

#include <QSet>

namespace vt::search {

using discover::Kind;

namespace {

QString idText(const QJsonObject& item) {
    return json::text(item.value("id"));
}

bool isFilmOrSeries(const QJsonObject& item) {
    const QString type = item.value("type").toString();
    return type == QLatin1String("movie") || type == QLatin1String("series");
}

} // namespace

SearchModel::SearchModel(QObject* parent)
    : SearchModel(programEnv().core, programEnv().clock, &SearchLink::of(programEnv()),
                  std::nullopt, parent) {
    // Only this constructor ties onScreen to the search tab; a model made with the other one needs
    // its owner to call setOnScreen, or onBack() never closes a panel.
    programEnv().nav.followTab(this, AppTab::search, [this](bool on) { setOnScreen(on); });
}

// The feed is built on *filters_, so filters_ has to stay declared before feed_ in the class:
// members are initialised in that order, whatever the order here.
SearchModel::SearchModel(CoreLink& core, InputClock& clock, SearchLink* link,
                         std::optional<QString> country, QObject* parent)
    : QObject(parent), core_(core), clock_(clock), link_(link),
      filters_(std::make_unique<discover::DiscoverFilters>(
          QList<Kind>{Kind::movies, Kind::tv, Kind::anime}, QList<Kind>{Kind::anime},
          std::move(country))),
      feed_(std::make_unique<discover::DiscoverFeed>(*filters_, core, clock)) {
    // The recommendations are of the kind; the body and its title follow every choice.
    connect(filters_.get(), &discover::DiscoverFilters::kindChanged, this, [this] {
        // Rebuilt before tell(), because body() chooses between recommendations and placeholder by
        // the count of recommended_.
        rebuildRecommended();
        tell();
    });
    connect(filters_.get(), &discover::DiscoverFilters::choicesChanged, this, &SearchModel::tell);
    connect(feed_.get(), &discover::DiscoverFeed::changed, this, &SearchModel::tell);
    tell(); // the starting values, told to no one yet
}

// A property's value has to be in its group's list here, or it could change without its signal.
void SearchModel::tell() {
    if (changedSince(textTold_, {text_, searching_, blank()})) emit textChanged();
    if (changedSince(belowTold_, {below(), suggestions(), shownHistory()})) emit belowChanged();
    if (changedSince(bodyTold_, {body(), titleLabel(), titleNote(), noMatches()}))
        emit bodyChanged();
}

SearchModel::~SearchModel() {
    if (debounce_) clock_.cancelTimer(debounce_);
}

void SearchModel::start() {
    if (started_) return;
    started_ = true;
    // The core is not owned here and may call back late. alive_ is the last member, so it expires
    // before the other members are destroyed.
    std::weak_ptr<bool> alive = alive_;
    core_.on(names::event::home, [this, alive](const QJsonValue&) {
        if (alive.expired()) return;
        rebuildRecommended();
        tell();
    });
    rebuildRecommended();
    if (link_) {
        connect(link_, &SearchLink::pendingChanged, this, &SearchModel::fromLink);
        // Connected first, then asked once by hand for words that were already waiting before
        // start().
        fromLink();
    }
    // The recent searches are the household's, and a kids profile has none: asked again when
    // the profile or its kids flag changes.
    historyProfile_ = currentProfileKey(core_.last(names::event::profiles));
    core_.on(names::event::profiles, [this, alive](const QJsonValue& v) {
        if (alive.expired()) return;
        const QString key = currentProfileKey(v);
        if (key == historyProfile_) return;
        historyProfile_ = key;
        // Emptied before the new answer is in, so one profile's searches do not show under
        // another.
        history_.clear();
        tell();
        loadHistory();
    });
    loadHistory();
}

void SearchModel::loadHistory() {
    std::weak_ptr<bool> alive = alive_;
    const QString asked = historyProfile_;
    openedSinceAsk_.clear();
    clearedSinceAsk_ = false;
    historyOut_ = true;
    core_.call(names::cmd::search_history, {},
               [this, alive, asked](tl::expected<QJsonValue, QString> reply) {
                   // An answer for an earlier profile is dropped and historyOut_ stays true, as
                   // the newer request is still out.
                   if (alive.expired() || asked != historyProfile_) return;
                   historyOut_ = false;
                   if (!reply || !reply->isArray()) return;
                   // The core may have read its list before the searches opened here since:
                   // a Clear since makes the answer stale, an opened search goes back on top.
                   if (clearedSinceAsk_) return;
                   history_.clear();
                   for (const QJsonValue& v : reply->toArray())
                       if (v.isString()) history_ << v.toString();
                   // Put back oldest first, so the last opened ends on top: "a" then "b" opened
                   // over an answer of x, a gives b, a, x.
                   for (const QString& q : std::as_const(openedSinceAsk_))
                       putFirst(q);
                   tell();
               });
}

// The newest spelling replaces one that differs only in case: "dune" put on Alien, Dune gives
// dune, Alien. Ten are kept, though shownHistory() gives six.
void SearchModel::putFirst(const QString& query) {
    QStringList next{query};
    for (const QString& h : std::as_const(history_))
        if (h.compare(query, Qt::CaseInsensitive) != 0) next << h;
    history_ = next.mid(0, 10);
}

void SearchModel::setOnScreen(bool on) {
    if (on == onScreen_) return;
    onScreen_ = on;
    emit onScreenChanged();
}

bool SearchModel::set(const QString& text, bool typed) {
    if (text.size() > kMaxLength) return false;
    typed_ = typed;
    text_ = text;
    if (debounce_) clock_.cancelTimer(debounce_);
    debounce_ = 0;
    const QString q = query();
    if (!q.isEmpty()) {
        // Set before the request is even sent, so that an empty earlier answer shows the
        // placeholder and not "noMatches" during the wait. Earlier results stay in place until the
        // new reply.
        searching_ = true;
        std::weak_ptr<bool> alive = alive_;
        debounce_ = clock_.startTimer(kDebounceMs, false, [this, alive, q] {
            if (alive.expired()) return;
            debounce_ = 0;
            run(q);
        });
    } else {
        // Makes a reply still on its way too old to be shown over the blank page. The reset to no
        // value matters too: an empty list would mean an answer without matches.
        ++generation_;
        results_list_.reset();
        results_.update({});
        searching_ = false;
    }
    tell();
    return true;
}

void SearchModel::run(const QString& q) {
    const int generation = ++generation_;
    std::weak_ptr<bool> alive = alive_;
    core_.call(names::cmd::search, {{"query", q}},
               [this, alive, generation](tl::expected<QJsonValue, QString> reply) {
                   // If request 4 answers after request 5 was sent, it carries 4 while generation_
                   // is 5, and is dropped.
                   if (alive.expired() || generation != generation_) return;
                   QList<QJsonObject> items;
                   // A failed call, or a reply that is not a list, counts as an empty answer, so
                   // the wait still ends.
                   if (reply && reply->isArray()) items = lists::objectsOf(*reply);
                   results_list_ = items;
                   results_.update(lists::titleEntries(items));
                   searching_ = false;
                   tell();
               });
}

void SearchModel::deleteLast() {
    if (!text_.isEmpty()) set(text_.chopped(1));
}

QStringList SearchModel::suggestions() const {
    QStringList out;
    if (!results_list_) return out;
    const QString q = query();
    QSet<QString> seen;
    for (const QJsonObject& item : *results_list_) {
        const QString name = json::text(item.value("name"));
        // The query itself is left out in any case, but names are compared with each other
        // exactly. For "dune", the results Dune, Dune: Part Two, Dune: Part Two give one
        // suggestion.
        if (name.isEmpty() || name.compare(q, Qt::CaseInsensitive) == 0 || seen.contains(name))
            continue;
        seen.insert(name);
        out << name;
        if (out.size() == 5) break;
    }
    return out;
}

// History and hint belong to a blank query; set() drops the results then, so suggestions cannot
// hide them.
QString SearchModel::below() const {
    if (!suggestions().isEmpty()) return QStringLiteral("suggestions");
    if (!blank()) return QStringLiteral("none");
    return history_.isEmpty() ? QStringLiteral("hint") : QStringLiteral("history");
}

QString SearchModel::titleLabel() const {
    if (!blank()) return QStringLiteral("Movies & TV");
    return filters_->active() ? filters_->typeLabel() : "Recommended " + filters_->typeLabel();
}

QString SearchModel::titleNote() const {
    if (body() == QLatin1String("feed") && feed_->loading() && feed_->items()->count() > 0)
        return QStringLiteral("Loading more…");
    // Holds while earlier results stand under a newer query that has no answer yet.
    if (searching_ && results_list_ && !results_list_->isEmpty())
        return QStringLiteral("Updating…");
    return {};
}

// With a query, results_list_ has three states: no value before the first answer, filled, or
// empty. Empty means "noMatches" only once searching_ is false.
QString SearchModel::body() const {
    if (blank()) {
        if (filters_->active()) return QStringLiteral("feed");
        return recommended_.count() > 0 ? QStringLiteral("recommendations")
                                        : QStringLiteral("placeholder");
    }
    if (!results_list_) return QStringLiteral("placeholder");
    if (!results_list_->isEmpty()) return QStringLiteral("results");
    return searching_ ? QStringLiteral("placeholder") : QStringLiteral("noMatches");
}

QString SearchModel::noMatches() const {
    return "Your search for \"" + query() + "\" did not have any matches.";
}

void SearchModel::opened() {
    const QString q = query();
    if (q.isEmpty()) return;
    core_.send(names::cmd::search_remember, {{"query", q}});
    // Needed only while a request is out, whose answer would otherwise replace history_ without
    // this query.
    if (historyOut_) openedSinceAsk_ << q;
    putFirst(q);
    tell();
}

void SearchModel::clearHistory() {
    core_.send(names::cmd::search_clearHistory, {});
    openedSinceAsk_.clear();
    // Makes loadHistory() ignore the answer still out. Searches opened after the clear survive, as
    // opened() has already put them in history_.
    clearedSinceAsk_ = true;
    history_.clear();
    tell();
}

void SearchModel::fromLink() {
    if (!link_) return;
    // take() clears the slot and so calls fromLink() again through pendingChanged; that inner call
    // finds nothing and leaves the text alone.
    const QVariant words = link_->take();
    if (words.isValid() && !words.isNull()) set(words.toString());
}

bool SearchModel::onKey(int key, const QString& text, int modifiers) {
    if (input::shortcutHeld(modifiers)) return false;
    if (key == Qt::Key_Backspace) {
        if (text_.isEmpty()) return false;
        set(text_.chopped(1), true);
        return true;
    }
    // Enter counts here only after physical typing. Clearing typed_ means a second Enter is not
    // taken by this branch.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && typed_) {
        const QString b = body();
        // The first two bodies have cards whenever they are chosen; a feed may still be empty, so
        // its count is checked.
        if (b == QLatin1String("results") || b == QLatin1String("recommendations") ||
            (b == QLatin1String("feed") && feed_->items()->count() > 0))
            emit focusResults();
        typed_ = false;
        return true;
    }
    if (input::typedCharacter(text)) {
        set(text_ + text, true);
        return true;
    }
    return false;
}

bool SearchModel::onBack() {
    return onScreen_ && bar_.closePanel();
}

// Takes the first of each list, then the second of each, and so on, keeping the first item of an
// id. Lists a, b and a, c give a, b, c. It stops at 60 or when a round finds every list used up.
QList<QJsonObject> SearchModel::interleave(const QList<QList<QJsonObject>>& lists) {
    QList<QJsonObject> out;
    QSet<QString> taken;
    for (qsizetype r = 0;; ++r) {
        bool any = false;
        for (const QList<QJsonObject>& list : lists) {
            if (r >= list.size()) continue;
            // Set before the duplicate check, so a round of nothing but duplicates does not end
            // the merge early.
            any = true;
            const QString id = idText(list[r]);
            if (taken.contains(id)) continue;
            taken.insert(id);
            out.append(list[r]);
            if (out.size() == 60) return out;
        }
        if (!any) return out;
    }
}

QList<QJsonObject> SearchModel::recommendations(const QList<QList<QJsonObject>>& rows) {
    QList<QList<QJsonObject>> lists;
    for (const QList<QJsonObject>& row : rows.mid(0, 6)) {
        QList<QJsonObject> kept;
        for (const QJsonObject& item : row)
            if (isFilmOrSeries(item)) kept.append(item);
        lists.append(kept);
    }
    QList<QJsonObject> imdb, others;
    for (const QJsonObject& item : interleave(lists))
        (idText(item).startsWith(QLatin1String("tt")) ? imdb : others).append(item);
    // Cut after the split, so other ids only fill what is left: 25 with "tt" and 20 others give 25
    // and 5.
    return (imdb + others).mid(0, 30);
}

void SearchModel::rebuildRecommended() {
    QList<QList<QJsonObject>> rows;
    if (auto home = readList<HomeRow>(core_.last(names::event::home))) {
        for (const HomeRow& row : *home) {
            QList<QJsonObject> items;
            for (const MetaPreview& m : row.items())
                items.append(m.json());
            rows.append(items);
        }
    }
    // Anime is treated like films here; only tv asks for series.
    const QString wanted = filters_->type() == Kind::tv ? "series" : "movie";
    QList<QJsonObject> shown;
    // The type is filtered after the cut to 30, so if 18 of those are films, the film kind shows
    // 18.
    for (const QJsonObject& item : recommendations(rows))
        if (item.value("type").toString() == wanted) shown.append(item);
    recommended_.update(lists::titleEntries(shown));
}

} // namespace vt::search
