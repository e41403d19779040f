import QtQuick
import Vantrel

// One section in the settings rail. Activation opens it; focus or hover only restyles.
FocusSurface {
    id: item
    required property var section
    property bool selected: false
    property bool iconShown: true
    // A rail entry: Right on it opens its section and enters the page (RailFocus).
    readonly property bool railEntry: true
    readonly property real tileInset: (height - tile.height) / 2

    objectName: "rail-" + section.name
    radius: 14
    containerColor: selected ? VT.white(0.06) : "transparent"
    focusedContainerColor: VT.white(0.1)
    ringColor: VT.white(0.5)
    ringWidth: 1.5
    implicitHeight: 56

    IconTile {
        id: tile
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        icon: item.iconShown ? item.section.icon : ""
        size: 34
        highlighted: item.selected
    }
    Column {
        x: tile.x + tile.width + 12
        width: item.width - x - 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        VtText {
            width: parent.width
            text: item.section.title
            style: T.bold(T.bodyMedium)
            color: item.selected || item.active ? VT.text : VT.muted
        }
        VtText {
            width: parent.width
            text: item.section.subtitle
            style: T.labelSmall
            color: VT.muted
            maximumLineCount: 1
        }
    }
}
