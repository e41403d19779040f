import QtQuick
import Vantrel

// One day of the grid. A day of the shown month takes the focus (which selects it), and OK
// sends the focus on to the day strip; its fill is brightest while active, then selected, then
// with releases. Days of other months show only their dimmed number.
FocusSurface {
    id: cell
    required property string key
    required property var entry
    property CalendarModel calendar
    property bool selected: false
    readonly property bool hasReleases: entry.releases > 0

    objectName: "day " + key
    enabled: entry.inMonth
    radius: 12
    clipContent: false
    containerColor: !entry.inMonth ? "transparent"
                  : selected ? VT.white(0.11) : hasReleases ? VT.white(0.065) : VT.white(0.03)
    focusedContainerColor: VT.white(0.2)
    ringColor: VT.white(0.9)
    onActiveFocusChanged: if (activeFocus) calendar.select(key)
    onActivated: calendar.activateDay(key)

    Rectangle {
        id: badge
        x: 6; y: 4
        width: Math.max(22, number.implicitWidth + 10)
        height: 22
        radius: 11
        color: cell.entry.today ? VT.coral : "transparent"
        VtText {
            id: number
            anchors.centerIn: parent
            lineHeight: 1
            verticalAlignment: Text.AlignVCenter
            text: cell.entry.day
            style: T.bold(T.labelMedium)
            opacity: cell.entry.inMonth ? 1 : 0.3
            color: cell.entry.today || cell.selected || cell.active ? VT.text
                 : cell.entry.past || !cell.entry.inMonth ? VT.muted : VT.textDim
        }
    }

    PosterStack {
        visible: cell.hasReleases
        anchors { left: parent.left; leftMargin: 8; right: parent.right; rightMargin: 8
                  top: badge.bottom; topMargin: 3; bottom: parent.bottom; bottomMargin: 5 }
        posters: cell.entry.posters
        more: cell.entry.more
        spread: cell.active || cell.selected
    }
}
