import QtQuick
import Vantrel

// A round 44 button with a faint fill; active, the fill turns white, the icon black, and it
// grows; its label shows as a tooltip.
FocusSurface {
    id: root
    property string icon
    property string label

    width: 44
    height: 44
    radius: 22
    containerColor: VT.white(0.08)
    focusedContainerColor: VT.white(0.96)
    focusedScale: 1.1
    ringColor: "transparent"
    clipContent: false

    VtIcon {
        anchors.centerIn: parent
        name: root.icon
        size: 20
        color: root.active ? "black" : VT.text
    }
    Rectangle {
        visible: root.active && root.label !== ""
        y: parent.height + 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: tip.implicitWidth + 14
        height: tip.implicitHeight + 8
        radius: 6
        color: VT.raised
        z: 10
        VtText { id: tip; anchors.centerIn: parent; text: root.label; style: T.labelSmall }
    }
}
