#pragma once
// The month grid's arithmetic, as plain functions: where the grid starts and how many weeks it
// has (weeks start on Sunday), the day a month change keeps, a day's poster stack and the one
// table of arrow moves on the calendar page.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class MetaPreview;

namespace vt::calendar {

// The Sunday on or before the first of month's month.
QDate gridStart(QDate month);
// The whole weeks that cover the month: 4 to 6.
int gridRows(QDate month);
// The first of the month `delta` months after month's, with `day` clamped to its length.
QDate shiftMonth(QDate month, int delta, int day);

// The posters of a day from the series of its entries, in order: each series once, at most
// four; the number of further series.
struct PosterStack {
    QStringList posters;
    int more = 0;
};
PosterStack posterStack(const QList<MetaPreview>& series);

// The areas of the page that take arrows themselves, and what an arrow there does.
enum class Area { day, strip, toolbar };
enum class Direction { left, right, up, down };
enum class Move {
    ordinary, // not taken: the ordinary directional move runs
    stay,     // taken, the focus stays
    day,      // to the cell of the (new) selected day
    strip,    // to the day strip
    previous, // to the toolbar's "Previous"
    topMenu,  // to the top menu
};
struct Where {
    QDate month;         // first of the shown month
    QDate from;          // the focused day (day area)
    bool previousShown;  // "Previous" is on screen
    bool stripFocusable; // the strip has a card or a "Next release" button
};
// The move, and for Move::day from a day cell the day that takes the focus.
struct Step {
    Move move = Move::ordinary;
    QDate day;
};
Step arrowStep(Area area, Direction direction, const Where& where);

} // namespace vt::calendar
