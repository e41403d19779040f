import QtQuick
import Vantrel

// One row of a settings list: icon tile, title over subtitle, and a trailing control. The one
// row every settings list draws (SettingSwitchRow and SettingValueRow are this row with their
// trailing control; SettingRowList draws a page's rows through them).
FocusSurface {
    id: root
    property string title
    property string subtitle
    property string icon
    property Component trailing: null
    // The icon tile's colour while the row is active; the brand gradient when none is given.
    property color accent: "transparent"
    property int subtitleLines: 2

    radius: 12
    // Its texts are elided and wrapped to the row, so nothing needs cutting off; a clipped row
    // is drawn apart from the rest of its list, each of its pieces one more draw.
    clipContent: false
    focusedContainerColor: VT.white(0.09)
    focusedScale: 1.015
    ringColor: VT.white(0.5)
    ringWidth: 1.5
    implicitWidth: 480
    implicitHeight: Math.max(texts.implicitHeight, tile.visible ? 30 : 0, trail.implicitHeight) + 16

    IconTile {
        id: tile
        visible: root.icon !== ""
        icon: root.icon
        size: 30
        highlighted: root.active
        highlightColor: root.accent
        x: 12
        anchors.verticalCenter: parent.verticalCenter
    }
    // The texts are drawn unscaled while the row is at its own size (see VtText), and scalable
    // while it grows with the focus.
    Column {
        id: texts
        x: tile.visible ? 12 + 30 + 12 : 12
        width: parent.width - x - 12 - (trail.item ? trail.width + 16 : 0)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        VtText { width: parent.width; text: root.title; style: T.bold(T.bodyMedium); unscaled: root.scale === 1 }
        VtText {
            width: parent.width
            unscaled: root.scale === 1
            visible: root.subtitle !== ""
            text: root.subtitle
            style: T.labelMedium
            color: VT.muted
            wrapMode: Text.Wrap
            maximumLineCount: root.subtitleLines
            elide: Text.ElideRight
        }
    }
    Loader {
        id: trail
        sourceComponent: root.trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
    }
}
