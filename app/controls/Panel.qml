import QtQuick
import Vantrel

// A card grouping settings: full width, a faint top-to-bottom white gradient, radius 18.
// Drawn as a nine-patch of a picture made at build time (assets/make_card.cpp): a rounded
// Rectangle is cut into a full-width sliver per row of its corners, and a software renderer
// sets up every sliver across the whole width at every frame, which cost a page of cards more
// than all its text.
Item {
    id: root
    default property alias content: column.data
    property real padding: 18
    property alias spacing: column.spacing
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 2 * padding
    height: implicitHeight

    BorderImage {
        anchors.fill: parent
        source: "qrc:/qt/qml/Vantrel/assets/images/card.png"
        border { left: 19; right: 19; top: 19; bottom: 19 }
        // The stretched rows hold only the gradient, which sampling with no filter keeps.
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
