import QtQuick
import Vantrel

// A card grouping settings: full width, a faint top-to-bottom white gradient, radius 18.
Rectangle {
    id: root
    default property alias content: column.data
    property real padding: 18
    property alias spacing: column.spacing
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 2 * padding
    height: implicitHeight
    radius: 18
    border.width: 1
    border.color: VT.white(0.08)
    gradient: Gradient {
        GradientStop { position: 0; color: VT.white(0.075) }
        GradientStop { position: 1; color: VT.white(0.035) }
    }
    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 10
    }
}
