import QtQuick
import Vantrel

// A progress bar whose brand-gradient fill always shows at least a sliver.
Rectangle {
    id: root
    property real value: 0
    property color trackColor: VT.white(0.18)
    implicitHeight: 4
    color: trackColor
    clip: true
    Rectangle {
        height: parent.height
        width: parent.width * Math.max(0.02, Math.min(1, root.value))
        radius: root.radius
        gradient: BrandGradient {}
    }
}
