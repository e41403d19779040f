import QtQuick
import Vantrel

// A filter chip; brighter when selected.
FocusSurface {
    id: root
    property string label
    property bool selected: false

    radius: 100
    containerColor: selected ? VT.white(0.18) : VT.white(0.06)
    focusedContainerColor: selected ? VT.white(0.24) : VT.white(0x2E / 255)
    focusedScale: 1.05
    ringColor: VT.white(0.55)
    ringWidth: 1.5
    // The label is centred in a surface sized to it.
    clipContent: false
    implicitWidth: text.implicitWidth + 28
    implicitHeight: text.implicitHeight + 12

    VtText {
        id: text
        anchors.centerIn: parent
        text: root.label
        style: T.w(T.labelLarge, root.selected ? 700 : 600)
        color: root.selected || root.active ? VT.text : VT.textDim
    }
}
