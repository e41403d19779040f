import QtQuick
import Vantrel

// A card grouping settings: full width, radius 18, a 1-px border of white at 8 % and a faint
// top-to-bottom white gradient (7.5 % to 3.5 %).
// A software renderer pays for every pixel it mixes, and a page of cards is mostly card: so only
// the four rounded corners are pictures to mix (made at build time, assets/make_shapes.cpp),
// and the rest is flat colour, the card's white already mixed into the colour it lies on. Cards
// lie on the settings screen's flat background.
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

    // The corners' size: the radius and the border.
    readonly property int edge: 19
    readonly property color borderColor: Qt.tint(backdrop, VT.white(0.08))
    readonly property color topColor: Qt.tint(backdrop, VT.white(0.075))
    readonly property color bottomColor: Qt.tint(backdrop, VT.white(0.035))

    // The corners: the pictures hold a card's top (or bottom) rows, its two corners with two
    // columns between them.
    Repeater {
        model: 4
        Image {
            required property int index
            readonly property bool atRight: index % 2 === 1
            readonly property bool atBottom: index >= 2
            x: atRight ? root.width - root.edge : 0
            y: atBottom ? root.height - root.edge : 0
            width: root.edge
            height: root.edge
            source: atBottom ? "qrc:/qt/qml/Vantrel/assets/images/card_bottom.png"
                           : "qrc:/qt/qml/Vantrel/assets/images/card_top.png"
            sourceClipRect: Qt.rect(atRight ? root.edge + 2 : 0, 0, root.edge, root.edge)
            smooth: false
        }
    }
    // Between the corners, none overlapping another (flat colour under flat colour is still
    // drawn): the top and bottom rows with their border line, the fill with its gradient, and
    // the border's two columns beside it.
    Rectangle { x: root.edge; width: root.width - 2 * root.edge; height: 1; color: root.borderColor }
    Rectangle {
        x: root.edge; y: 1; width: root.width - 2 * root.edge; height: root.edge - 1
        color: root.topColor
    }
    Rectangle {
        id: fill
        x: 1
        y: root.edge
        width: root.width - 2
        height: Math.max(0, root.height - 2 * root.edge)
        gradient: Gradient {
            GradientStop { position: 0; color: root.topColor }
            GradientStop { position: 1; color: root.bottomColor }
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
            color: root.borderColor
        }
    }
    Rectangle {
        x: root.edge; y: root.height - root.edge; width: root.width - 2 * root.edge
        height: root.edge - 1
        color: root.bottomColor
    }
    Rectangle {
        x: root.edge; y: root.height - 1; width: root.width - 2 * root.edge; height: 1
        color: root.borderColor
    }
    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 10
    }
}
