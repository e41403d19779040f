import QtQuick
import Vantrel

// One line of the Home row editor: the position, the title over its detail, and Up, Down,
// Show or Hide, Rename. A hidden row is drawn at half opacity.
CompanionItem {
    id: line
    property var row: ({})
    property bool inView: true
    signal moveRequested(int step)
    signal toggleRequested()
    signal renameRequested()

    objectName: "homeRow:" + (row.key || "")
    title: row.companionTitle || ""
    subtitle: row.detail || ""
    implicitHeight: 52
    height: implicitHeight
    opacity: inView ? (row.hidden ? 0.5 : 1) : 0

    // A button that is disabled while it has the focus (Up on the row that reaches the top)
    // loses it before its enabled changes: it hands the focus to its neighbour in the line.
    function keepFocus(from, to) { if (!from.activeFocus && !from.enabled) to.forceActiveFocus() }

    VtText {
        id: position
        width: 28
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: line.row.position || ""
        style: T.bodyMedium
        color: VT.muted
        unscaled: true
    }
    Column {
        x: 40
        width: buttons.x - x - 12
        anchors.verticalCenter: parent.verticalCenter
        VtText {
            objectName: "homeRowTitle"
            width: parent.width
            text: line.row.title || ""
            textFormat: Text.PlainText
            style: T.w(T.bodyMedium, 600)
            maximumLineCount: 1
            unscaled: true
        }
        VtText {
            objectName: "homeRowDetail"
            width: parent.width
            text: line.row.detail || ""
            textFormat: Text.PlainText
            style: T.bodySmall
            color: VT.muted
            maximumLineCount: 1
            unscaled: true
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        PillButton {
            id: up
            objectName: "rowUp:" + line.row.key
            width: 86
            title: "Up"
            icon: "arrowUp"
            enabled: !line.row.first
            onActiveFocusChanged: line.keepFocus(up, down.enabled ? down : toggle)
            onActivated: line.moveRequested(-1)
        }
        PillButton {
            id: down
            objectName: "rowDown:" + line.row.key
            width: 100
            title: "Down"
            icon: "arrowDown"
            enabled: !line.row.last
            onActiveFocusChanged: line.keepFocus(down, up.enabled ? up : toggle)
            onActivated: line.moveRequested(1)
        }
        PillButton {
            id: toggle
            objectName: "rowToggle:" + line.row.key
            width: 90
            title: line.row.hidden ? "Show" : "Hide"
            icon: line.row.hidden ? "playCircle" : "close"
            onActivated: line.toggleRequested()
        }
        PillButton {
            objectName: "rowRename:" + line.row.key
            title: "Rename"
            icon: "sliders"
            onActivated: line.renameRequested()
        }
    }
}
