import QtQuick
import Vantrel

// The query as the on-screen keyboard types it: a search icon, the text (or the placeholder
// in grey), a blinking caret after the text while the line is being typed into (`active`),
// and the brand underline. Elsewhere the caret neither shows nor blinks, so an idle screen
// draws nothing.
Item {
    id: root
    property string text
    property string placeholder
    property bool active: true
    implicitHeight: 52
    implicitWidth: 300

    Row {
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 10
        VtIcon { name: "search"; size: 22; color: VT.textDim; anchors.verticalCenter: parent.verticalCenter }
        VtText {
            id: shown
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 48)
            text: root.text !== "" ? root.text : root.placeholder
            style: T.headlineSmall
            color: root.text !== "" ? VT.text : VT.muted
        }
        Rectangle {
            id: caret
            visible: root.text !== "" && root.active && blink.on
            anchors.verticalCenter: parent.verticalCenter
            width: 2; height: 28
            color: VT.coral
        }
    }
    Timer {
        id: blink
        property bool on: true
        interval: 530
        repeat: true
        running: root.visible && root.active && root.text !== ""
        onTriggered: on = !on
        onRunningChanged: on = true
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 2
        gradient: BrandGradient { orientation: Gradient.Horizontal }
    }
}
