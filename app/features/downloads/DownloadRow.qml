import QtQuick
import Vantrel

// One download: thumbnail, title and status lines, the progress bar unless it is done, and
// its buttons at the right. Names and texts from the core are plain text.
FocusScope {
    id: row
    property var info: ({})
    signal act(string action)

    // The buttons are made anew only when the set changes, so a focused one survives the
    // progress updates of its row.
    property string buttonsKey
    property var buttons: []
    onInfoChanged: if (info.actionKey !== buttonsKey) { buttonsKey = info.actionKey || ""; buttons = info.actions || [] }

    height: 92

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: VT.white(0.04)
        border.width: 1
        border.color: VT.white(0.06)
    }

    NetImage {
        id: thumb
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 120
        height: 68
        url: row.info.thumb || ""
        decodeWidth: 120
        Rectangle { anchors.fill: parent; z: -1; radius: 8; color: VT.white(0.06) }
    }
    Column {
        anchors { left: thumb.right; leftMargin: 16; right: buttonRow.left; rightMargin: 16
                  verticalCenter: parent.verticalCenter }
        spacing: 6
        VtText {
            objectName: "downloadTitle"
            width: parent.width
            text: row.info.title || ""
            textFormat: Text.PlainText
            style: T.bold(T.titleSmall)
            maximumLineCount: 1
        }
        VtText {
            objectName: "downloadStatus"
            width: parent.width
            text: row.info.status || ""
            textFormat: Text.PlainText
            style: T.bodySmall
            color: row.info.alarm ? VT.error : VT.muted
            maximumLineCount: 1
        }
        ProgressLine {
            visible: row.info.bar === true
            width: parent.width
            height: 4
            radius: 2
            value: row.info.fraction || 0
        }
    }
    Row {
        id: buttonRow
        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
        spacing: 8
        Repeater {
            model: row.buttons
            PillButton {
                required property var modelData
                objectName: "action-" + modelData.name
                title: modelData.label
                icon: modelData.icon
                primary: modelData.primary
                onActivated: row.act(modelData.name)
            }
        }
    }
}
