import QtQuick
import Vantrel

// One programme on the time line: live, past and other fills, the catch-up mark, the title
// and its times; resting the pointer on it shows the whole title and the description.
FocusSurface {
    id: root
    property var block: ({})
    radius: 6
    clipContent: true
    containerColor: block.live ? Qt.rgba(VT.coral.r, VT.coral.g, VT.coral.b, 0.22)
                               : VT.white(block.past ? 0.03 : 0.06)
    focusedContainerColor: VT.white(0.16)
    ringColor: VT.white(0.7)
    ringWidth: 1.5
    focusedScale: 1.0

    Column {
        x: 8; y: 7
        width: parent.width - 16
        spacing: 3
        visible: root.width > 20
        Row {
            width: parent.width
            spacing: 4
            VtIcon {
                visible: root.block.catchup === true
                name: "rewind"
                size: 12
                color: VT.amber
                anchors.verticalCenter: parent.verticalCenter
            }
            VtText {
                width: parent.width - (root.block.catchup ? 16 : 0)
                text: root.block.title || ""
                style: T.bold(T.bodySmall)
                color: root.block.bright ? VT.text : VT.muted
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        VtText {
            width: parent.width
            text: root.block.times || ""
            style: T.labelSmall
            color: VT.muted
            elide: Text.ElideRight
        }
    }

    Timer {
        id: rest
        interval: 700
        running: root.hovered
        onTriggered: tip.visible = true
    }
    onHoveredChanged: if (!hovered) tip.visible = false
    Rectangle {
        id: tip
        visible: false
        z: 10
        y: -height - 4
        width: Math.min(tipText.implicitWidth + 16, 360)
        height: tipText.implicitHeight + 12
        radius: 6
        color: VT.dialog
        VtText {
            id: tipText
            x: 8; y: 6
            width: Math.min(implicitWidth, 344)
            text: root.block.tooltip || ""
            style: T.bodySmall
            wrapMode: Text.Wrap
        }
    }
}
