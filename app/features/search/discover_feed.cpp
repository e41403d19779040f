/*
 * Turns the filters' arguments into one growing list of titles without repeats, a page for each
 * core call. filtersChanged() empties the list and starts a timer; the timer, scrolling or a grid
 * too short to scroll then calls load(), whose good reply goes to answered(). Callbacks given to
 * the clock and the core hold a weak pointer to alive_, as they may run after the feed is gone,
 * and a reply also carries the generation it was asked for.
 */
#include "features/search/discover_feed.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "lists/title_entries.h"

#include <QJsonDocument>

namespace vt::discover {

namespace {

QString textOf(const QJsonObject& args) {
    return QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
}

} // namespace

DiscoverFeed::DiscoverFeed(DiscoverFilters& filters, CoreLink& core, InputClock& clock,
                           QObject* parent)
    : QObject(parent), filters_(filters), core_(core), clock_(clock),
      argsText_(textOf(filters.args(0))) {
    connect(&filters_, &DiscoverFilters::choicesChanged, this, &DiscoverFeed::filtersChanged);
    // Filters active from the start send no change for it, so the first page is asked for here,
    // without the debounce.
    if (filters_.active()) {
        std::weak_ptr<bool> alive = alive_;
        timer_ = clock_.startTimer(0, false, [this, alive] {
            if (alive.expired()) return;
            timer_ = 0;
            load();
        });
    }
}

DiscoverFeed::~DiscoverFeed() {
    if (timer_) clock_.cancelTimer(timer_);
}

// Titles win over an error, so a failed later page leaves the grid up. "empty" needs an answer
// that set end_; until then an empty feed is a placeholder.
QString DiscoverFeed::state() const {
    if (items_.count() > 0) return QStringLiteral("grid");
    if (!error_.isEmpty()) return QStringLiteral("error");
    if (!end_ || loading_ || pending_) return QStringLiteral("placeholder");
    return QStringLiteral("empty");
}

void DiscoverFeed::filtersChanged() {
    const QString text = textOf(filters_.args(0));
    // choicesChanged can also come for a choice the request leaves out, and that must not empty
    // the feed.
    if (text == argsText_) return;
    argsText_ = text;
    if (timer_) clock_.cancelTimer(timer_);
    timer_ = 0;
    // Replies still on their way now carry an old number, so loading_ can be cleared below without
    // waiting for them.
    ++generation_;
    items_.update({});
    keys_.clear();
    page_ = 0;
    end_ = false;
    loading_ = false;
    error_.clear();
    pending_ = filters_.active();
    emit toTop();
    emit changed();
    if (!filters_.active()) return;
    std::weak_ptr<bool> alive = alive_;
    timer_ = clock_.startTimer(kDebounceMs, false, [this, alive] {
        if (alive.expired()) return;
        timer_ = 0;
        pending_ = false;
        load();
    });
}

void DiscoverFeed::load() {
    // Scrolling can call this many times in a row; without the loading_ check the same page would
    // be asked for twice.
    if (loading_ || end_ || !filters_.active()) return;
    const int generation = generation_;
    const int pageAsked = page_;
    loading_ = true;
    error_.clear();
    emit changed();
    const qint64 startedUs = clock_.nowUs();
    std::weak_ptr<bool> alive = alive_;
    core_.call(
        names::cmd::discover, filters_.args(pageAsked),
        [this, alive, generation, pageAsked, startedUs](tl::expected<QJsonValue, QString> reply) {
            if (alive.expired()) return;
            if (reply) {
                answered(generation, pageAsked, startedUs, *reply);
                return;
            }
            if (generation != generation_) return;
            loading_ = false;
            error_ = reply.error();
            emit changed();
        });
}

void DiscoverFeed::answered(int generation, int pageAsked, qint64 startedUs,
                            const QJsonValue& reply) {
    const qint64 ms = (clock_.nowUs() - startedUs) / 1000;
    // Sent before the generation check, so answers that are then dropped are timed too.
    core_.send(
        names::cmd::remotes_log,
        {{"line",
          QStringLiteral("discover feed: answer after %1ms (page %2)").arg(ms).arg(pageAsked)}});
    if (generation != generation_) return;
    const QJsonObject answer = reply.toObject();
    QList<lists::KeyedList::Entry> entries = items_.entries();
    for (const QJsonObject& item : lists::objectsOf(answer.value("items"))) {
        const QString key = lists::titleKey(item);
        if (keys_.contains(key)) continue;
        keys_.insert(key);
        entries.append(lists::titleEntry(item));
    }
    items_.update(std::move(entries));
    // Without a usable page in the answer, the next one is the asked page plus one: after page 0
    // comes 1.
    page_ = json::integer(answer.value("page")).value_or(pageAsked + 1);
    end_ = answer.value("end").toBool(false) && answer.value("end").isBool();
    loading_ = false;
    emit changed();
    std::weak_ptr<bool> alive = alive_;
    // The new titles need a frame in the grid before its scroll range means anything. Each answer
    // checks again, so short pages keep loading until the grid can scroll 200 px or the feed ends.
    clock_.afterFrame([this, alive] {
        if (alive.expired()) return;
        if (gridExists_ && gridScrollable_ < 200) load();
    });
}

void DiscoverFeed::scrolled(double position, double largest) {
    // With 3000 px to scroll, loading starts past 2300.
    if (position > largest - 700) load();
}

void DiscoverFeed::setGrid(bool exists, double scrollable) {
    gridExists_ = exists;
    gridScrollable_ = scrollable;
}

} // namespace vt::discover
