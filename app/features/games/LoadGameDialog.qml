import QtQuick
import Vantrel

// The four save slots of a game side by side; only saved ones can be chosen, and the first
// saved one has the focus. Choosing one closes the dialog with its number.
VtDialog {
    id: dialog
    objectName: "loadGameDialog"
    property var dialogHost
    property var slots: []
    property int focusIndex: 0
    dialogWidth: 820

    VtText { text: "Load game"; style: T.bold(T.headlineSmall) }
    VtText { text: "Pick a save slot to continue from."; style: T.bodyMedium; color: VT.textDim }
    Row {
        id: row
        width: parent.width
        spacing: 14
        readonly property real tileWidth: (width - 14 * Math.max(0, dialog.slots.length - 1)) / Math.max(1, dialog.slots.length)
        Repeater {
            model: dialog.slots
            Column {
                id: slotTile
                required property var modelData
                required property int index
                width: row.tileWidth
                spacing: 6
                FocusSurface {
                    id: surface
                    objectName: "slot" + slotTile.modelData.slot
                    width: parent.width
                    height: width * 3 / 4
                    radius: 10
                    enabled: slotTile.modelData.saved
                    autofocus: slotTile.index === dialog.focusIndex
                    containerColor: VT.white(0.06)
                    focusedScale: 1.04
                    ringColor: "white"
                    ringWidth: 3
                    onActivated: if (dialog.dialogHost) dialog.dialogHost.close(slotTile.modelData.slot)
                    Image {
                        anchors.fill: parent
                        visible: slotTile.modelData.image !== ""
                        source: slotTile.modelData.image !== "" ? "file://" + slotTile.modelData.image : ""
                        fillMode: Image.PreserveAspectCrop
                        smooth: false
                        asynchronous: true
                    }
                    VtIcon {
                        visible: slotTile.modelData.image === ""
                        anchors.centerIn: parent
                        name: slotTile.modelData.saved ? "download" : "close"
                        size: 28
                        color: VT.textDim
                    }
                }
                VtText {
                    text: slotTile.modelData.title
                    style: T.bold(T.labelLarge)
                    color: surface.active || slotTile.modelData.saved ? VT.text : VT.muted
                }
                VtText {
                    objectName: "slotWhen" + slotTile.modelData.slot
                    width: parent.width
                    text: slotTile.modelData.when
                    style: T.labelMedium
                    color: VT.textDim
                    elide: Text.ElideRight
                }
            }
        }
    }
}
