import QtQuick
import Vantrel

// One key of the on-screen keyboard: an icon alone when narrow, else icon and bold label.
FocusSurface {
    id: key
    property string label
    property string icon
    property real iconRotation: 0      // turns the icon alone: the key keeps its place in the row
    property bool highlighted: false   // drawn active (Shift while shift is on)
    property bool accent: false        // drawn in the accent colour (Done)
    readonly property bool iconOnly: icon !== "" && width < 100
    // Dark on the light fill of a focused or hovered key.
    readonly property color ink: active ? VT.bg
                                 : (highlighted || accent) ? VT.coral : "#EDEDF2"

    // A real keyboard's Space types a space (the dialog's keys), not the focused key.
    activatesOnSpace: false
    height: 46
    radius: 8
    focusedScale: 1.06
    containerColor: highlighted ? Qt.alpha(VT.coral, 0.18) : VT.white(0.07)
    focusedContainerColor: VT.white(0.94)

    Row {
        anchors.centerIn: parent
        spacing: 6
        VtIcon {
            visible: key.icon !== ""
            objectName: "keyIcon"
            name: key.icon
            size: key.iconOnly ? 20 : 18
            rotation: key.iconRotation
            color: key.ink
            anchors.verticalCenter: parent.verticalCenter
        }
        VtText {
            visible: !key.iconOnly && key.label !== ""
            text: key.label
            style: T.bold(T.labelLarge)
            color: key.ink
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
