/*
 * Computes the month grid's shape and the target of each arrow key, without keeping state.
 * gridStart() and gridRows() rely on the same offset, dayOfWeek() % 7, so a different first
 * weekday means changing both.
 */
#include "features/calendar/month_grid.h"

#include "state/records/title.h"

#include <QSet>
#include <algorithm>

namespace vt::calendar {

QDate gridStart(QDate month) {
    const QDate first(month.year(), month.month(), 1);
    return first.addDays(-(first.dayOfWeek() % 7)); // Qt: Monday 1 … Sunday 7
}

int gridRows(QDate month) {
    const QDate first(month.year(), month.month(), 1);
    // Adding 6 rounds up to whole weeks: 31 days after 6 leading cells give 43 / 7 = 6 rows, and
    // 28 days starting on a Sunday give 34 / 7 = 4.
    return (first.dayOfWeek() % 7 + first.daysInMonth() + 6) / 7;
}

QDate shiftMonth(QDate month, int delta, int day) {
    const QDate first = QDate(month.year(), month.month(), 1).addMonths(delta);
    // Day 31 moved from January to a 28-day February becomes 28.
    return QDate(first.year(), first.month(), std::clamp(day, 1, first.daysInMonth()));
}

PosterStack posterStack(const QList<MetaPreview>& series) {
    PosterStack stack;
    QSet<QString> seen;
    for (const MetaPreview& s : series) {
        const QString id = s.id();
        // Repeats are dropped before counting, so six different series give four posters and more
        // = 2.
        if (seen.contains(id)) continue;
        seen.insert(id);
        if (stack.posters.size() < 4)
            stack.posters << s.poster();
        else
            ++stack.more;
    }
    return stack;
}

namespace {

bool inMonth(QDate day, QDate month) {
    return day.year() == month.year() && day.month() == month.month();
}

Step fromDay(Direction direction, const Where& where) {
    // Indexed by Direction, so the order must follow that enum.
    static constexpr int offsets[] = {-1, 1, -7, 7}; // left, right, up, down
    const QDate target = where.from.addDays(offsets[int(direction)]);
    if (inMonth(target, where.month)) return {Move::day, target};
    switch (direction) {
    case Direction::down:
        return {where.stripFocusable ? Move::strip : Move::stay, {}};
    case Direction::up:
        return {where.previousShown ? Move::previous : Move::topMenu, {}};
    default:
        return {Move::stay, {}}; // the month does not change under the focus
    }
}

} // namespace

Step arrowStep(Area area, Direction direction, const Where& where) {
    switch (area) {
    case Area::day:
        return fromDay(direction, where);
    case Area::strip:
        // The day stays empty here; only a move from a day cell names one.
        return direction == Direction::up ? Step{Move::day, {}} : Step{};
    case Area::toolbar:
        return direction == Direction::down ? Step{Move::day, {}} : Step{};
    }
    return {};
}

} // namespace vt::calendar
