import QtQuick
import Vantrel

// A square icon tile: the brand gradient when highlighted (or the highlight colour, when one is
// given), else a faint white gradient.
Rectangle {
    id: root
    property string icon
    property bool highlighted: false
    property color highlightColor: "transparent"
    property real size: 30
    width: size
    height: size
    radius: 0.3 * size
    color: highlightColor
    gradient: highlighted ? (highlightColor.a > 0 ? null : brand) : faint
    property Gradient brand: BrandGradient {}
    property Gradient faint: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: VT.white(0.1) }
        GradientStop { position: 1; color: VT.white(0.06) }
    }
    VtIcon {
        anchors.centerIn: parent
        name: root.icon
        size: 0.52 * root.size
        color: root.highlighted ? "white" : VT.textDim
    }
}
