import QtQuick
import Vantrel

// A store's label: its name, white and bold, on the store's colour with a thin light border.
Rectangle {
    id: badge
    property string store
    readonly property string label: PcGamesStore.storeLabel(store)
    readonly property color storeColor: PcGamesStore.storeColour(store)
    implicitWidth: name.implicitWidth + 12
    implicitHeight: name.implicitHeight + 4
    radius: 5
    color: Qt.rgba(storeColor.r, storeColor.g, storeColor.b, 0.92)
    border.width: 1
    border.color: VT.white(0.25)
    VtText {
        id: name
        anchors.centerIn: parent
        text: badge.label
        style: T.bold(T.labelSmall)
        color: "white"
        // Drawn by the system's rasteriser (see VtText), also on a card grown by the focus: a
        // label that changed its way of drawing as the card grew would be laid out again on
        // every move of the focus.
        unscaled: true
    }
}
