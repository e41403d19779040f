/*
 * Turns the calendar state reported by the core into a month grid, a strip of cards for the
 * selected day and the texts around them. readState indexes the entries by day, refreshMonth and
 * refreshStrip rebuild the two lists from that index, and tell emits the signals whose values have
 * changed. The order matters: the texts use counts that the earlier steps set, so tell comes last.
 * Entries are referred to by their position in episodes_, so the index is rebuilt whenever that
 * array is replaced.
 */
#include "features/calendar/calendar_model.h"
#include "frame/told.h"
#include "vantrel_names.h"

#include "bridge/json_read.h"
#include "features/calendar/month_grid.h"
#include "features/details/details_route.h"
#include "state/texts.h"

#include <QJsonObject>
#include <QThreadPool>
#include <utility>

namespace vt::calendar {
namespace {

// arrow returns a Move cast to int, so the values of both enums have to match.
static_assert(int(Move::ordinary) == CalendarModel::Ordinary &&
              int(Move::stay) == CalendarModel::Stay && int(Move::day) == CalendarModel::ToDay &&
              int(Move::strip) == CalendarModel::ToStrip &&
              int(Move::previous) == CalendarModel::ToPrevious &&
              int(Move::topMenu) == CalendarModel::ToTopMenu);

// "1 release" / "2 releases".
QString count(qint64 n, const char* one, const char* many) {
    // Zero takes the plural: "0 releases".
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// Any key but the four arrows gives nullopt, which arrow answers with Ordinary.
std::optional<Direction> arrowOf(int key) {
    switch (key) {
    case Qt::Key_Left:
        return Direction::left;
    case Qt::Key_Right:
        return Direction::right;
    case Qt::Key_Up:
        return Direction::up;
    case Qt::Key_Down:
        return Direction::down;
    default:
        return std::nullopt;
    }
}

QDate firstOf(QDate day) {
    return QDate(day.year(), day.month(), 1);
}

// What a card shows, for its name in the scene.
QString cardId(const CalendarEpisode& e) {
    const QString series = e.series().id();
    return e.movie() ? "movie " + series + " " + e.label()
                     : "episode " + series + " " + e.video().id();
}

} // namespace

CalendarModel::CalendarModel(QObject* parent) : CalendarModel(programEnv(), parent) {}

CalendarModel::CalendarModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), today_(env.now().date()), month_(firstOf(today_)),
      selected_(today_) {
    // Reads the state the core already holds, so the lists are filled before start subscribes to
    // new ones.
    readState();
    refreshMonth();
    refreshStrip();
    tell(); // the starting values, told to no one yet
}

void CalendarModel::start() {
    // A second call would subscribe again and handle each event twice.
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    env_.core.on(names::event::calendar, [this, alive](const QJsonValue&) {
        // The handler captures this, so alive has to be checked before a member is touched.
        if (alive.expired()) return;
        const bool entriesMoved = readState();
        refreshMonth();
        refreshStrip();
        tell();
        // Sent last, so a listener finds the lists and texts already up to date.
        if (entriesMoved) emit entriesChanged();
    });
    env_.nav.followCurrentTab(this, [this](AppTab::Tab tab) { tabCheck(tab); });
}

void CalendarModel::tabCheck(AppTab::Tab tab) {
    // Loads on entering the tab, not when the calendar tab is reported again while it is current.
    if (tab == AppTab::calendar && lastTab_ != AppTab::calendar)
        env_.core.send(names::cmd::calendar_load, {});
    lastTab_ = tab;
}

void CalendarModel::retry() {
    env_.core.send(names::cmd::calendar_retry, {});
}

bool CalendarModel::readState() {
    const QJsonValue last = env_.core.last(names::event::calendar);
    // Before the first event: still loading, nothing yet.
    const QJsonObject state = last.isObject() ? last.toObject() : QJsonObject{{"loading", true}};
    loading_ = json::isTrue(state.value("loading"));
    seriesCount_ = json::integer(state.value("seriesCount")).value_or(0);
    movieCount_ = json::integer(state.value("movieCount")).value_or(0);
    failed_.clear();
    for (const QJsonValue& f : state.value("failed").toArray())
        if (QString name = json::text(f); !name.isNull()) failed_ << name;
    QJsonArray previous = std::exchange(episodes_, state.value("episodes").toArray());
    // Compared here because previous may be moved into the thread pool task below, which leaves it
    // unusable.
    const bool moved = previous != episodes_;
    // The last state's thousands of entries are freed on another thread, not before the frame.
    if (previous.size() > 256)
        QThreadPool::globalInstance()->start(
            [previous = std::move(previous)]() mutable { previous = {}; });
    // Only each entry's day here: a state holds thousands, and the page reads the few it shows.
    byDay_.clear();
    // Positions are appended in array order, so the entries of a day keep the order the core gave
    // them. An entry without a series object is left out, which is what entry relies on.
    for (qsizetype i = 0; i < episodes_.size(); ++i) {
        const QJsonObject json = episodes_[i].toObject();
        if (json.value(QLatin1String("series")).isObject())
            byDay_[CalendarEpisode::dateOf(json)].append(int(i));
    }
    return moved;
}

CalendarEpisode CalendarModel::entry(int i) const {
    // Indexed entries have their series: the read succeeds.
    return CalendarEpisode::read(episodes_[i].toObject()).value_or(CalendarEpisode());
}

// Builds whole weeks, so five grid rows make 35 cells, some of which can belong to the months on
// either side. It doesn't depend on selected_, so a change of day within the month needs no
// rebuild here.
void CalendarModel::refreshMonth() {
    const QDate start = gridStart(month_);
    const int cells = gridRows(month_) * 7;
    inMonth_ = 0;
    QList<lists::KeyedList::Entry> next;
    next.reserve(cells);
    for (int i = 0; i < cells; ++i) {
        const QDate day = start.addDays(i);
        const bool shown = firstOf(day) == month_;
        QVariantMap data{{"day", day.day()},
                         {"inMonth", shown},
                         {"today", day == today_},
                         {"past", day < today_}};
        QList<MetaPreview> series;
        // Days of neighbouring months get a cell but no releases, which keeps them out of inMonth_
        // and so out of the summary.
        if (shown)
            for (int at : byDay_.value(day))
                series << MetaPreview(
                    episodes_[at].toObject().value(QLatin1String("series")).toObject());
        inMonth_ += int(series.size());
        const PosterStack stack = posterStack(series);
        data.insert("releases", int(series.size()));
        data.insert("posters", stack.posters);
        // A stack.more of 3 becomes "+3"; 0 becomes an empty text.
        data.insert("more", stack.more > 0 ? "+" + QString::number(stack.more) : QString());
        next.append({key(day), data, nullptr});
    }
    days_.update(std::move(next));
}

void CalendarModel::refreshStrip() {
    // Read once, so all cards of the strip are judged against the same moment.
    const QDateTime now = env_.now();
    QList<lists::KeyedList::Entry> next;
    // Its positions point into episodes_ and go stale when the state or the day changes, so it is
    // rebuilt together with the cards.
    cardEntry_.clear();
    // Cards are keyed by their place in the strip: another day reuses the cards on screen.
    for (int i : byDay_.value(selected_)) {
        const CalendarEpisode e = entry(i);
        // The size before the append, so the first card is "0"; openCard uses this text to find
        // the entry again.
        const QString place = QString::number(next.size());
        cardEntry_.insert(place, i);
        const bool aired = e.aired(now);
        // Aired wins over the rest. Of the entries still to come, a movie is accented even without
        // a known time, while an episode without one is muted.
        const QString tone = aired                        ? QStringLiteral("aired")
                             : e.timeKnown() || e.movie() ? QStringLiteral("accent")
                                                          : QStringLiteral("muted");
        const MetaPreview series = e.series();
        next.append({place,
                     {{"id", cardId(e)},
                      {"name", series.name()},
                      {"label", e.label()},
                      {"detail", e.detail()},
                      {"time", aired ? QStringLiteral("Out now") : e.timeLabel(now)},
                      {"tone", tone},
                      {"poster", series.poster()},
                      {"movie", e.movie()}},
                     nullptr});
    }
    cards_.update(std::move(next));
}

// Each list holds the values one signal stands for. A new property told by one of these signals
// has to join its list, or a change in that value alone goes unannounced.
void CalendarModel::tell() {
    if (changedSince(monthTold_, {monthTitle(), rows()})) emit monthChanged();
    if (changedSince(statusTold_, {summary(), loading_, retryLabel(), failedLine()}))
        emit statusChanged();
    if (changedSince(dayTold_, {selectedKey(), stripTitle(), stripEmptyText(), nextReleaseLabel()}))
        emit dayChanged();
}

QString CalendarModel::monthTitle() const {
    return texts::monthName(month_.month()) + QLatin1Char(' ') + QString::number(month_.year());
}

// A zero count is dropped: 3 shows and 1 movie give "3 shows and 1 movie", 3 shows and no movies
// give "3 shows".
QString CalendarModel::totals() const {
    QStringList parts;
    if (seriesCount_ > 0) parts << count(seriesCount_, "show", "shows");
    if (movieCount_ > 0) parts << count(movieCount_, "movie", "movies");
    return parts.join(QStringLiteral(" and "));
}

QString CalendarModel::summary() const {
    if (seriesCount_ == 0 && movieCount_ == 0 && !loading_)
        return QStringLiteral(
            "Add shows and movies to your library to see their new episodes and releases here.");
    // Entries already indexed are still counted during a reload, with "updating…" added: 12
    // releases from 3 shows read "12 releases this month from 3 shows · updating…". The text below
    // is for a load with nothing indexed yet.
    if (!loading_ || !byDay_.isEmpty())
        return count(inMonth_, "release", "releases") + " this month from " + totals() +
               (loading_ ? QStringLiteral(" · updating…") : QString());
    return "Finding release dates for " + totals() + QStringLiteral("…");
}

QString CalendarModel::retryLabel() const {
    // Empty during a load, as in failedLine, so failures are shown only once loading has ended.
    if (failed_.isEmpty() || loading_) return {};
    return "Retry " + count(failed_.size(), "title", "titles");
}

QString CalendarModel::failedLine() const {
    if (failed_.isEmpty() || loading_) return {};
    return "Couldn't load release dates for " + failed_.join(QStringLiteral(", ")) + ".";
}

QStringList CalendarModel::weekdays() {
    return {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
}

int CalendarModel::rows() const {
    return gridRows(month_);
}

// Finds the first day strictly after selected_: with releases on the 3rd and the 10th and the 3rd
// selected, it gives the 10th. This needs byDay_ to hold only days that have entries, so lookups
// elsewhere use value(), which doesn't insert an empty day as operator[] would.
std::optional<QDate> CalendarModel::nextRelease() const {
    const auto after = byDay_.upperBound(selected_);
    if (after == byDay_.end()) return std::nullopt;
    return after.key();
}

QString CalendarModel::stripTitle() const {
    const qsizetype n = byDay_.value(selected_).size();
    return texts::dayTitle(selected_) +
           (n > 0 ? QStringLiteral("  ·  ") + count(n, "release", "releases") : QString());
}

QString CalendarModel::stripEmptyText() const {
    return loading_ ? QStringLiteral("Still loading…") : QStringLiteral("Nothing airing");
}

QString CalendarModel::nextReleaseLabel() const {
    const auto next = nextRelease();
    return next ? QStringLiteral("Next release · ") + texts::dayTitle(*next) : QString();
}

// month_ moves first, because the new selected day is worked out from it and the old day number.
void CalendarModel::shift(int months) {
    month_ = shiftMonth(month_, months, 1);
    selected_ = shiftMonth(month_, 0, selected_.day());
    refreshMonth();
    refreshStrip();
    tell();
}

void CalendarModel::showToday() {
    month_ = firstOf(today_);
    selected_ = today_;
    refreshMonth();
    refreshStrip();
    tell();
}

// The date is taken before selected_ changes, since nextRelease searches from selected_. The grid
// is rebuilt only when the month differs, the strip in any case.
void CalendarModel::showNextRelease() {
    const auto next = nextRelease();
    if (!next) return;
    const bool otherMonth = firstOf(*next) != month_;
    month_ = firstOf(*next);
    selected_ = *next;
    if (otherMonth) refreshMonth();
    refreshStrip();
    tell();
    std::weak_ptr<bool> alive = alive_;
    const QString day = key(*next);
    // Asked for after the frame, so the page has been told of the new month before it has to focus
    // a day in it.
    env_.clock.afterFrame([this, alive, day] {
        if (!alive.expired()) emit focusDayRequested(day);
    });
}

// Ignores text that isn't an ISO date, the day already selected and any day outside the shown
// month: with March 2024 shown, "2024-04-01" changes nothing.
void CalendarModel::select(const QString& dayKey) {
    const QDate day = QDate::fromString(dayKey, Qt::ISODate);
    if (!day.isValid() || firstOf(day) != month_ || day == selected_) return;
    selected_ = day;
    refreshStrip();
    tell();
}

// Focus moves to the strip even when select ignores the key, so activating the day already
// selected still works.
void CalendarModel::activateDay(const QString& dayKey) {
    select(dayKey);
    std::weak_ptr<bool> alive = alive_;
    env_.clock.afterFrame([this, alive] {
        if (!alive.expired()) emit focusStripRequested();
    });
}

// Decides where an arrow press leads and returns the move for the caller to carry out; only a move
// to a day changes anything here. The area is checked against its range before it is cast to Area.
int CalendarModel::arrow(int area, int key, const QString& dayKey, bool previousShown) {
    const auto direction = arrowOf(key);
    if (!direction || area < DayArea || area > ToolbarArea) return Ordinary;
    const QDate from = QDate::fromString(dayKey, Qt::ISODate);
    // A dayKey that doesn't parse falls back to the selected day. The last value is true if the
    // strip has cards or a later release exists.
    const Where where{month_, from.isValid() ? from : selected_, previousShown,
                      cards_.count() > 0 || nextRelease().has_value()};
    const Step step = arrowStep(Area(area), *direction, where);
    // The key parameter hides the key function, hence the qualified name.
    if (step.move == Move::day && step.day.isValid()) select(CalendarModel::key(step.day));
    return int(step.move);
}

// cardKey is a place in the current strip, and one that isn't there does nothing. A movie opens
// its details page directly, while an episode is handed on through episodeRequested.
void CalendarModel::openCard(const QString& cardKey) {
    const auto found = cardEntry_.find(cardKey);
    if (found == cardEntry_.end()) return;
    const CalendarEpisode e = entry(*found);
    const MetaPreview series = e.series();
    if (e.movie())
        env_.nav.push(details::route(QStringLiteral("movie"), series.id(), series.json()));
    else
        emit episodeRequested(series.json(), e.video().json());
}

} // namespace vt::calendar
