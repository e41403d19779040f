import QtQuick
import Vantrel

// The look of a switch: a 38 x 22 pill with a white knob at the right end when checked, filled
// with the brand gradient (or the on colour, when one is given).
Rectangle {
    id: root
    property bool checked: false
    property color onColor: "transparent"
    width: 38
    height: 22
    radius: 11
    color: VT.white(0.18)
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: root.onColor
        gradient: root.onColor.a > 0 ? null : brand
        property Gradient brand: BrandGradient {}
        opacity: root.checked ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
    }
    Rectangle {
        width: 16
        height: 16
        radius: 8
        color: "white"
        y: 3
        x: root.checked ? root.width - 3 - width : 3
        Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.Linear } }
    }
}
