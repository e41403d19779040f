import QtQuick
import Vantrel

// A square icon tile: the brand gradient when highlighted, else a faint white gradient.
Rectangle {
    id: root
    property string icon
    property bool highlighted: false
    property real size: 30
    width: size
    height: size
    radius: 0.3 * size
    gradient: highlighted ? brand : faint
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
