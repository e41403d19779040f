import QtQuick
import Vantrel

// The calendar tab: the month's releases in a grid of days with their poster stacks, the
// selected day's cards in the strip below, the month toolbar and "Add to calendar". Arrows go
// to the area that has the focus first (a day, the strip, the toolbar); where the model says
// the area doesn't take the arrow, the ordinary directional move runs.
FocusScope {
    id: screen
    readonly property alias model: calendar
    readonly property alias dialogs: dialogs

    CalendarModel {
        id: calendar
        onFocusDayRequested: (day) => screen.focusDay(day)
        onFocusStripRequested: strip.takeFocus()
        onEpisodeRequested: (series, video) => dialogs.showEpisode(series, video, false)
    }
    Component.onCompleted: calendar.start()

    // Carries out what the model made of an arrow; false when the arrow goes on.
    function follow(move) {
        switch (move) {
        case CalendarModel.ToDay: screen.focusDay(calendar.selectedKey); break
        case CalendarModel.ToStrip: strip.takeFocus(); break
        case CalendarModel.ToPrevious: previousButton.forceActiveFocus(); break
        case CalendarModel.ToTopMenu: Shell.focusTopMenu(); break
        case CalendarModel.Stay: break
        default: return false
        }
        return true
    }
    function focusDay(day) { grid.focusDay(day) }

    TitleDialogs { id: dialogs; anchors.fill: parent; z: 10 }
    Component { id: exportDialog; ExportDialog {} }

    Item {
        id: header
        x: 56; y: 8
        width: parent.width - 112
        height: Math.max(titles.implicitHeight, toolbar.implicitHeight)
        Column {
            id: titles
            anchors { left: parent.left; right: toolbar.left; rightMargin: 24 }
            spacing: 2
            VtText {
                objectName: "calendarMonth"
                width: parent.width
                text: calendar.monthTitle
                style: T.extra(T.headlineMedium)
            }
            VtText {
                objectName: "calendarSummary"
                width: parent.width
                text: calendar.summary
                style: T.bodyMedium
                color: VT.muted
            }
        }
        Row {
            id: toolbar
            objectName: "calendarToolbar"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            spacing: 10
            Keys.onPressed: (event) => {
                if (screen.follow(calendar.arrow(CalendarModel.ToolbarArea, event.key, "", true))) event.accepted = true
            }
            PillButton {
                objectName: "calendarRetry"
                visible: calendar.retryLabel !== ""
                title: calendar.retryLabel
                icon: "refresh"
                onActivated: calendar.retry()
            }
            PillButton {
                id: previousButton
                objectName: "calendarPrevious"
                title: "Previous"
                icon: "chevronLeft"
                onActivated: calendar.previousMonth()
            }
            PillButton {
                objectName: "calendarToday"
                title: "Today"
                icon: "today"
                onActivated: calendar.showToday()
            }
            PillButton {
                objectName: "calendarNext"
                title: "Next"
                icon: "chevronRight"
                onActivated: calendar.nextMonth()
            }
            PillButton {
                objectName: "calendarExport"
                title: "Add to calendar"
                icon: "share"
                onActivated: dialogs.host.show(exportDialog, { entries: calendar.entries })
            }
        }
    }

    VtText {
        id: failed
        objectName: "calendarFailed"
        anchors { top: header.bottom; topMargin: visible ? 6 : 0; left: header.left; right: header.right }
        height: visible ? implicitHeight : 0
        visible: calendar.failedLine !== ""
        text: calendar.failedLine
        style: T.bodySmall
        color: VT.coral
        maximumLineCount: 1
    }

    Row {
        id: weekdays
        anchors { top: failed.bottom; topMargin: 8; left: header.left }
        spacing: grid.gap
        Repeater {
            model: calendar.weekdays
            VtText {
                required property string modelData
                width: grid.cellWidth
                text: modelData
                style: T.bold(T.labelSmall)
                color: VT.muted
                leftPadding: 8
            }
        }
    }

    MonthGrid {
        id: grid
        objectName: "calendarGrid"
        anchors { top: weekdays.bottom; topMargin: 4; left: header.left; right: header.right
                  bottom: strip.top; bottomMargin: 10 }
        calendar: calendar
        previousShown: previousButton.visible
        follow: screen.follow
    }

    DayStrip {
        id: strip
        objectName: "calendarStrip"
        anchors { left: header.left; right: header.right; bottom: parent.bottom; bottomMargin: 12 }
        calendar: calendar
        follow: screen.follow
    }
}
