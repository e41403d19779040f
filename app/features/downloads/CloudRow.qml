import QtQuick
import Vantrel

// One video in a debrid account: the play or hourglass icon, its pretty name and the line of
// provider, size and progress. Activating it plays the video.
FocusSurface {
    id: row
    property var info: ({})

    height: 64
    radius: 14
    containerColor: VT.white(0.04)
    focusedScale: 1.01

    VtIcon {
        id: icon
        x: 18
        anchors.verticalCenter: parent.verticalCenter
        name: row.info.busy ? "hourglass" : "playCircle"
        size: 24
        color: row.info.busy ? VT.amber : VT.text
    }
    Column {
        anchors { left: icon.right; leftMargin: 14; right: parent.right; rightMargin: 18
                  verticalCenter: parent.verticalCenter }
        spacing: 3
        VtText {
            width: parent.width
            text: row.info.name || ""
            textFormat: Text.PlainText
            style: T.semi(T.titleSmall)
            maximumLineCount: 1
        }
        VtText {
            visible: text !== ""
            width: parent.width
            text: row.info.line || ""
            textFormat: Text.PlainText
            style: T.bodySmall
            color: VT.muted
            maximumLineCount: 1
        }
    }
}
