import QtQuick
import Vantrel

// One setting offered as chips: an icon, the title, an optional note and the chips, one of
// them selected when the stored value equals its value.
Panel {
    id: panel
    property var block: ({ key: "", title: "", icon: "", note: "", chips: [] })
    property PlayerSettingsModel model
    readonly property int selected: {
        if (!model || block.key === "") return -1
        void model.revision // read again at each change of the model
        return model.selectedIndex(block.key)
    }
    objectName: "choice:" + block.key

    Row {
        spacing: 12
        IconTile { icon: panel.block.icon; size: 30; anchors.verticalCenter: parent.verticalCenter }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: panel.width - 2 * panel.padding - 42
            VtText { text: panel.block.title; style: T.bold(T.bodyLarge); unscaled: true }
            VtText {
                unscaled: true
                visible: panel.block.note !== ""
                width: parent.width
                text: panel.block.note
                style: T.labelMedium
                color: VT.muted
                wrapMode: Text.Wrap
            }
        }
    }
    // The chips, and over them the layer their labels are drawn in.
    Item {
        width: parent.width
        height: flow.height
        Flow {
            id: flow
            x: 42
            width: parent.width - x
            spacing: 10
            // Between lines: 8.
            Repeater {
                model: panel.block.chips
                delegate: ChipButton {
                    required property string modelData
                    required property int index
                    objectName: "chip:" + panel.block.key + ":" + index
                    label: modelData
                    labelLayer: labels
                    selected: panel.selected === index
                    onActivated: panel.model.choose(panel.block.key, index)
                }
            }
        }
        Item {
            id: labels
            x: flow.x
            width: flow.width
            height: flow.height
        }
    }
}
