import QtQuick
import Vantrel

// The pause menu's disc list: one entry a disc label, the disc in the drive marked.
Column {
    id: list
    property var entries: []
    readonly property Item firstEntry: buttons.count > 0 ? buttons.itemAt(0) : null
    signal picked(int index)
    spacing: 8

    VtText { text: "Change disc"; style: T.bold(T.titleMedium) }
    VtText { width: parent.width; text: "The game carries on with the disc you pick."; style: T.bodySmall; color: VT.textDim; wrapMode: Text.WordWrap }
    Repeater {
        id: buttons
        model: list.entries.length
        FocusSurface {
            id: entry
            required property int index
            readonly property var item: list.entries[index] || ({})
            objectName: "disc_" + index
            width: list.width
            height: 48
            radius: 12
            containerColor: item.current ? VT.white(0.14) : VT.white(0.05)
            focusedContainerColor: "#F2F2F5"
            focusedScale: 1.02
            ringWidth: 0
            ringColor: "transparent"
            onActivated: list.picked(index)
            VtIcon { id: albumIcon; x: 14; anchors.verticalCenter: parent.verticalCenter; name: "album"; color: entry.activeFocus ? VT.bg : entry.item.current ? VT.coral : VT.text }
            VtText {
                objectName: "discLabel"
                x: 48
                width: parent.width - 62
                anchors.verticalCenter: parent.verticalCenter
                text: entry.item.label || ""
                style: T.bold(T.bodyMedium)
                color: entry.activeFocus ? VT.bg : VT.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
