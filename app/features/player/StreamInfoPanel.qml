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
        // A new reading comes every second as a new list: the rows are kept while their number
        // stays, and only the texts that changed are laid out again (a list model would make
        // every row anew at each reading).
        Repeater {
            model: panel.rows.length
            Row {
                required property int index
                objectName: "infoRow" + index
                readonly property var row: panel.rows[index] || ({})
                width: column.width
                spacing: 10
                VtText { width: 130; text: row.label || ""; style: T.labelMedium; color: VT.muted }
                VtText {
                    width: parent.width - 140
                    text: row.value || ""
                    textFormat: Text.PlainText
                    style: T.semi(T.labelMedium)
                    color: row.warn ? "#FF8A80" : row.accent ? VT.amber : VT.text
                }
            }
        }
    }
}
