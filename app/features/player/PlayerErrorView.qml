import QtQuick
import Vantrel

// The error view: what went wrong and the one way out.
Rectangle {
    id: view
    property string line
    signal back()
    color: VT.black(0.85)
    onVisibleChanged: if (visible) goBack.forceActiveFocus()
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 96, 620)
        spacing: 16
        VtText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "This source didn't play"
            style: T.bold(T.headlineSmall)
        }
        VtText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.line
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: VT.textDim
        }
        PillButton {
            id: goBack
            objectName: "goBack"
            anchors.horizontalCenter: parent.horizontalCenter
            title: "Go back"
            primary: true
            onActivated: view.back()
        }
    }
}
