import QtQuick
import Vantrel

// A card grouping settings: full width, radius 18, a 1-px border of white at 8 % and a faint
// top-to-bottom white gradient (7.5 % to 3.5 %).
// A software renderer pays for every pixel it mixes, and a page of cards is mostly card: so only
// the rounded top and bottom rows are pictures to mix (made at build time, assets/
// make_shapes.cpp), and the rows between are flat colour, the card's white already mixed into
// the colour it lies on. Cards lie on the settings screen's flat background.
Item {
    id: root
    default property alias content: column.data
    property real padding: 18
    property alias spacing: column.spacing
    // The flat colour under the card.
    property color backdrop: VT.bg
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 2 * padding
    height: implicitHeight

    readonly property int edge: 19

    BorderImage {
        width: parent.width
        height: root.edge
        source: "qrc:/qt/qml/Vantrel/assets/images/card_top.png"
        border { left: root.edge; right: root.edge }
        // The stretched columns are alike, which sampling with no filter keeps.
        smooth: false
    }
    // Between them: the fill, and the border's two columns beside it. None overlaps another:
    // flat colour under flat colour is still drawn.
    Rectangle {
        id: fill
        x: 1
        y: root.edge
        width: parent.width - 2
        height: Math.max(0, parent.height - 2 * root.edge)
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.tint(root.backdrop, VT.white(0.075)) }
            GradientStop { position: 1; color: Qt.tint(root.backdrop, VT.white(0.035)) }
        }
    }
    Repeater {
        model: 2
        Rectangle {
            required property int index
            x: index ? root.width - 1 : 0
            y: fill.y
            width: 1
            height: fill.height
            color: Qt.tint(root.backdrop, VT.white(0.08))
        }
    }
    BorderImage {
        y: parent.height - root.edge
        width: parent.width
        height: root.edge
        source: "qrc:/qt/qml/Vantrel/assets/images/card_bottom.png"
        border { left: root.edge; right: root.edge }
        smooth: false
    }
    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 10
    }
}
