import QtQuick
import Vantrel

// A filter chip; brighter when selected.
FocusSurface {
    id: root
    property string label
    property bool selected: false
    // Where the label is drawn when set: an item over a row of chips, at the chips' own place.
    // Each label between two chips' fills is drawn apart (the renderer keeps the order of what
    // overlaps), so a page of chips drew its labels one at a time; over all the fills, a row's
    // labels draw together.
    property Item labelLayer: null

    // The fill is a white pill picture (assets/make_shapes.cpp) at the fill's strength: a
    // rounded Rectangle is cut into a sliver per row of its ends, which a software renderer sets
    // up one by one across the whole chip. The picture is as tall as a chip, so only its middle
    // columns stretch: three pieces, where nine cost a software renderer their triangles too.
    readonly property real strength: active ? (selected ? 0.24 : 0x2E / 255) : (selected ? 0.18 : 0.06)
    radius: 100
    containerColor: "transparent"
    focusedContainerColor: "transparent"
    focusedScale: 1.05
    ringColor: VT.white(0.55)
    ringWidth: 1.5
    // The label is centred in a surface sized to it.
    clipContent: false
    implicitWidth: text.implicitWidth + 28
    implicitHeight: text.implicitHeight + 12

    BorderImage {
        width: root.width
        height: root.height
        source: "qrc:/qt/qml/Vantrel/assets/images/chip.png"
        border { left: 21; right: 21 }
        opacity: root.strength
        Behavior on opacity { NumberAnimation { duration: 160 } }
    }

    VtText {
        id: text
        parent: root.labelLayer || root.contentItem
        x: Math.round((root.labelLayer ? root.x : 0) + (root.width - width) / 2)
        y: Math.round((root.labelLayer ? root.y : 0) + (root.height - height) / 2)
        scale: root.labelLayer ? root.scale : 1
        visible: root.visible
        // Drawn by the system's rasteriser while the chip is at its own size (see VtText): as
        // scalable glyphs, a page of chips' labels cost a software renderer a tenth of its frame.
        unscaled: root.scale === 1
        text: root.label
        style: T.w(T.labelLarge, root.selected ? 700 : 600)
        color: root.selected || root.active ? VT.text : VT.textDim
    }
}
