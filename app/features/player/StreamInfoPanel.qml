import QtQuick
import Vantrel

// The stream information card at the upper right: the title and ten rows of figures, those
// that explain stutter in a light red.
Rectangle {
    id: panel
    property var rows: []
    property string title
    signal closeRequested()

    width: 420
    height: column.implicitHeight + 32
    radius: 18
    color: VT.black(0.78)
    border.color: VT.white(0.1)

    Column {
        id: column
        x: 16; y: 16
        width: parent.width - 32
        spacing: 6
        Row {
            width: parent.width
            spacing: 8
            VtText { text: "Stream info"; style: T.bold(T.titleSmall); anchors.verticalCenter: parent.verticalCenter }
            VtText { text: "I"; style: T.labelSmall; color: VT.muted; anchors.verticalCenter: parent.verticalCenter }
            Item { width: parent.width - 200; height: 1 }
            PlayerIconButton {
                objectName: "infoClose"
                icon: "close"
                tooltip: "Close (I)"
                width: 30; height: 30
                onActivated: panel.closeRequested()
            }
        }
        VtText {
            visible: panel.title !== ""
            width: parent.width
            text: panel.title.replace(/\n/g, " ")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            style: T.bodySmall
            color: VT.textDim
        }
        Repeater {
            model: panel.rows
            Row {
                required property var modelData
                width: column.width
                spacing: 10
                VtText { width: 130; text: modelData.label; style: T.labelMedium; color: VT.muted }
                VtText {
                    width: parent.width - 140
                    text: modelData.value
                    textFormat: Text.PlainText
                    style: T.semi(T.labelMedium)
                    color: modelData.warn ? "#FF8A80" : modelData.accent ? VT.amber : VT.text
                }
            }
        }
    }
}
