import QtQuick
import Vantrel

// The game-pad button hints at the bottom right while the pad is in use, away from the player.
Item {
    id: root
    anchors.fill: parent
    readonly property var route: Nav.top
    readonly property var hints: RemoteInput.padHintsFor(route)
    readonly property bool shown: RemoteInput.padInUse && hints.length > 0

    Row {
        id: row
        spacing: 18
        anchors.right: parent.right
        anchors.rightMargin: 28
        y: parent.height - 24 - height + (root.shown ? 0 : height * 0.4)
        opacity: root.shown ? 1 : 0
        visible: opacity > 0
        Behavior on y { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 220 } }

        Repeater {
            model: root.hints
            Row {
                required property var modelData
                spacing: 7
                PadGlyph { name: modelData.glyph; anchors.verticalCenter: parent.verticalCenter }
                VtText { text: modelData.text; style: T.labelLarge; color: VT.textDim; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }
}
