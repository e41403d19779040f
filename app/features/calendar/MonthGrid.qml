import QtQuick
import Vantrel

// The shown month: its weeks as rows sharing the height, Sunday first; the days of the
// neighbouring months only as dimmed numbers.
Item {
    id: root
    property CalendarModel calendar
    property bool previousShown: true
    // The page's follow(move): true when the page took the move.
    property var follow
    readonly property real gap: 5
    readonly property real cellWidth: (width - 6 * gap) / 7
    readonly property real cellHeight: (height - (calendar.rows - 1) * gap) / calendar.rows

    function focusDay(day) {
        const cell = cells.itemAt(calendar.days.indexOf(day))
        if (cell) cell.forceActiveFocus()
    }

    Grid {
        columns: 7
        spacing: root.gap
        Repeater {
            id: cells
            model: root.calendar.days
            DayCell {
                width: root.cellWidth
                height: root.cellHeight
                calendar: root.calendar
                selected: key === root.calendar.selectedKey
                Keys.onPressed: (event) => {
                    const move = root.calendar.arrow(CalendarModel.DayArea, event.key, key, root.previousShown)
                    if (root.follow(move)) event.accepted = true
                }
            }
        }
    }
}
