import QtQuick
import Vantrel

// The player settings' "Play videos in": Vantrel's own player, each detected player, the chosen
// program and the chip that picks one, with the note for the choice. Player names are the
// programs' own: drawn as plain text.
Panel {
    id: panel
    objectName: "choice:externalPlayer"
    property var block: ({})
    readonly property ExternalPanelModel model: ExternalPanelModel { id: model }
    Component.onCompleted: model.start()

    Row {
        spacing: 12
        IconTile { icon: "tv"; size: 30; anchors.verticalCenter: parent.verticalCenter }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: panel.width - 2 * panel.padding - 42
            VtText { text: "Play videos in"; style: T.bold(T.bodyLarge); unscaled: true }
            VtText {
                objectName: "externalNote"
                unscaled: true
                width: parent.width
                text: model.note
                style: T.labelMedium
                color: VT.muted
                wrapMode: Text.Wrap
            }
        }
    }
    Item {
        width: parent.width
        height: flow.height
        Flow {
            id: flow
            x: 42
            width: parent.width - x
            spacing: 10
            Repeater {
                model: panel.model.chips
                delegate: ChipButton {
                    required property string modelData
                    required property int index
                    objectName: "chip:externalPlayer:" + index
                    label: modelData
                    labelLayer: labels
                    selected: panel.model.selected === index
                    onActivated: panel.model.choose(index)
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
