import QtQuick
import Vantrel

// A choice in a dialog: an icon tile, a title and a one-line subtitle.
FocusSurface {
    id: root
    property string icon
    property string title
    property string subtitle
    property bool highlighted: false

    radius: 14
    containerColor: VT.white(0.04)
    focusedContainerColor: VT.white(0x2E / 255)
    focusedScale: 1.02
    ringColor: VT.white(0.55)
    ringWidth: 1.5
    opacity: enabled ? 1 : 0.5
    implicitWidth: 420
    implicitHeight: Math.max(34, texts.implicitHeight) + 20

    Rectangle {
        id: tile
        x: 12
        width: 34
        height: 34
        radius: 10
        anchors.verticalCenter: parent.verticalCenter
        gradient: root.enabled && (root.highlighted || root.active) ? brand : faint
        property Gradient brand: BrandGradient {}
        property Gradient faint: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: VT.white(0.1) }
            GradientStop { position: 1; color: VT.white(0.06) }
        }
        VtIcon { anchors.centerIn: parent; name: root.icon; size: 18; color: "white" }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        VtText {
            width: parent.width
            text: root.title
            style: T.bold(T.bodyMedium)
            color: root.active ? VT.text : VT.textDim
        }
        VtText {
            width: parent.width
            visible: root.subtitle !== ""
            text: root.subtitle
            style: T.labelSmall
            color: VT.muted
            maximumLineCount: 1
        }
    }
}
