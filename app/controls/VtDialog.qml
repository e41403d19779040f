import QtQuick
import Vantrel

// The dialog card: VT.dialog, a faint border, radius 22 and a deep shadow; the content
// goes in a column inside the padding. Its focus scope keeps arrow moves inside the dialog and
// is a modal layer (the top menu behind never takes the focus); made visible, it gives the
// focus to its autofocus control, else its first.
FocusScope {
    id: root
    default property alias content: column.data
    property real dialogWidth: 460
    property real padding: 24
    property alias spacing: column.spacing
    property bool focusBoundary: true
    // The card's fill.
    property color cardColor: VT.dialog
    readonly property bool modalLayer: true

    width: dialogWidth
    implicitHeight: column.implicitHeight + 2 * padding
    height: implicitHeight

    onVisibleChanged: if (visible) Qt.callLater(() => FocusNav.enter(root))

    // The shadow and the card, drawn once into one texture: the shadow's six rings, each as
    // large as the dialog, and the card over them cost a software rasteriser most of every frame
    // drawn while a dialog is open; as one picture they are one layer to mix. The layer's item
    // spans the shadow too (24 each side, 40 below): a layer shows its texture in its item's
    // box, so a source rectangle larger than the item would squeeze the card inside the padding.
    Item {
        x: -24
        y: -24
        width: root.width + 48
        height: root.height + 64
        layer.enabled: true
        layer.smooth: true
        SoftShadow { x: 24; y: 24; width: root.width; height: root.height; radius: 22; blur: 40; spread: 0; offsetY: 16; strength: 0.5 }
        Rectangle {
            x: 24
            y: 24
            width: root.width
            height: root.height
            radius: 22
            color: root.cardColor
            border.width: 1
            border.color: VT.white(0.09)
        }
    }
    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 12
    }
}
