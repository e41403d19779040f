import QtQuick
import Vantrel

// The remote's selection ring: while selected, a light disc with a white border behind the
// content and the whole slightly enlarged.
Item {
    id: ring
    property bool selected: false
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    scale: selected ? 1.12 : 1.0
    Behavior on scale { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }

    Rectangle {
        anchors.centerIn: parent
        width: Math.max(ring.width, ring.height) + 10
        height: ring.height + 10
        radius: height / 2
        color: VT.white(0.18)
        border.color: "white"
        border.width: 2
        opacity: ring.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 140 } }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
