import QtQuick
import Vantrel

// One tile of the pause menu: an icon over a one-line label. Selected, it has a lighter fill
// and its icon in the first accent; focused, it is drawn inverted and a little larger, with
// no ring.
FocusSurface {
    id: tile
    property string label
    property string icon
    property bool selected: false
    readonly property bool inverted: activeFocus
    height: 84
    radius: 16
    containerColor: selected ? VT.white(0.14) : VT.white(0.06)
    focusedContainerColor: "#F2F2F5"
    focusedScale: 1.05
    ringWidth: 0
    ringColor: "transparent"
    Column {
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 6
        VtIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: tile.icon
            size: 24
            color: tile.inverted ? VT.bg : tile.selected ? VT.coral : VT.text
        }
        VtText {
            objectName: "tileLabel"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.label
            style: T.bold(T.labelMedium)
            color: tile.inverted ? VT.bg : VT.text
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
