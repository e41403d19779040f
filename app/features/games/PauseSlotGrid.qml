import QtQuick
import Vantrel

// The pause menu's save-state slots, in save or load mode: the title, what picking does and the
// slots four to a row when there is room (the pause card shows their transient message).
Column {
    id: grid
    property var slots: null
    readonly property bool saving: slots && slots.mode === "save"
    readonly property Item firstEntry: squares.count > 0 ? squares.itemAt(0) : null
    readonly property real slotWidth: slots ? slots.slotWidth(width) : 100
    spacing: 10

    VtText { objectName: "slotTitle"; text: grid.saving ? "Save to a slot" : "Load a slot"; style: T.bold(T.titleMedium) }
    VtText {
        width: parent.width
        text: grid.saving ? "Saving over a slot replaces what was there." : "The game continues from the save you pick."
        style: T.bodySmall
        color: VT.textDim
        wrapMode: Text.WordWrap
    }
    Flow {
        width: parent.width
        spacing: 14
        Repeater {
            id: squares
            model: grid.slots ? grid.slots.entries.length : 0
            FocusSurface {
                id: square
                required property int index
                readonly property var entry: grid.slots.entries[index] || ({})
                readonly property bool saved: entry.saved === true
                objectName: "slot_" + (entry.slot || 0)
                width: grid.slotWidth
                height: picture.height + texts.implicitHeight + 16
                radius: 12
                containerColor: VT.white(0.05)
                focusedContainerColor: VT.white(0.12)
                focusedScale: 1.04
                ringColor: VT.white(0.6)
                ringWidth: 2
                onActivated: grid.slots.pick(index)
                Rectangle {
                    id: picture
                    x: 6; y: 6
                    width: parent.width - 12
                    height: width
                    radius: 8
                    color: "#101218"
                    clip: true
                    Image {
                        id: thumb
                        objectName: "slotPicture"
                        anchors.fill: parent
                        visible: status === Image.Ready
                        // Keyed by the save's time, so a new save shows its new picture.
                        source: square.saved && square.entry.image ? "file:" + square.entry.image + "?" + (square.entry.modified || 0) : ""
                        asynchronous: false
                        smooth: false
                        fillMode: Image.PreserveAspectCrop
                    }
                    Column {
                        visible: !thumb.visible
                        anchors.centerIn: parent
                        spacing: 4
                        VtIcon { anchors.horizontalCenter: parent.horizontalCenter; name: grid.saving ? "plus" : "inbox"; size: 26; color: VT.textDim }
                        VtText { objectName: "slotPlaceholder"; anchors.horizontalCenter: parent.horizontalCenter; text: grid.saving ? "Save here" : "Empty"; style: T.labelSmall; color: VT.textDim }
                    }
                }
                Column {
                    id: texts
                    x: 8
                    anchors.top: picture.bottom
                    anchors.topMargin: 6
                    width: parent.width - 16
                    VtText { text: "Slot " + (square.entry.slot || 0); style: T.bold(T.labelLarge); color: square.activeFocus || square.saved ? VT.text : VT.textDim }
                    VtText { objectName: "slotWhen"; width: parent.width; text: square.entry.when || "Empty"; style: T.labelSmall; color: VT.textDim; elide: Text.ElideRight }
                }
            }
        }
    }
}
