import QtQuick
import Vantrel

// A rounded button: translucent, or the brand gradient when primary.
FocusSurface {
    id: root
    property string title
    property string icon
    property bool primary: false

    radius: 100
    containerColor: primary ? "transparent" : VT.white(0.08)
    focusedContainerColor: primary ? "transparent" : VT.white(0x2E / 255)
    gradient: primary && enabled ? brand : null
    focusedScale: 1.04
    ringColor: VT.white(0.55)
    ringWidth: 1.5
    implicitWidth: row.implicitWidth + 36
    implicitHeight: row.implicitHeight + 16
    // The content is cut only when the button is made smaller than it: a cut surface is drawn
    // in batches of its own, and a page holds many buttons.
    clipContent: width < implicitWidth || height < implicitHeight

    property Gradient brand: BrandGradient {}

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        VtIcon {
            name: root.icon
            size: 15
            color: root.enabled ? VT.text : VT.muted
            anchors.verticalCenter: parent.verticalCenter
        }
        VtText {
            text: root.title
            style: T.bold(T.labelMedium)
            color: root.enabled ? VT.text : VT.muted
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
