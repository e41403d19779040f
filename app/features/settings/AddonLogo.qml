import QtQuick
import Vantrel

// A dark tile with an add-on's logo fitted inside, the puzzle piece while there is none.
Rectangle {
    id: tile
    property string url
    property real logoSize: 24
    radius: 8
    color: VT.black(0.35)

    Component { id: puzzle; Item { VtIcon { anchors.centerIn: parent; name: "puzzle"; size: tile.logoSize * 0.8; color: VT.amber } } }
    Loader {
        anchors.centerIn: parent
        width: tile.logoSize
        height: tile.logoSize
        sourceComponent: tile.url === "" ? puzzle : null
    }
    NetImage {
        visible: tile.url !== ""
        anchors.centerIn: parent
        width: tile.logoSize
        height: tile.logoSize
        url: tile.url
        fit: Image.PreserveAspectFit
        decodeWidth: tile.logoSize
        placeholder: puzzle
    }
}
