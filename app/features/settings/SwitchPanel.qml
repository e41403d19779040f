import QtQuick
import Vantrel

// Switch rows of the player page: activating one sends the opposite of what it shows.
Panel {
    id: panel
    property var block: ({ rows: [] })
    property PlayerSettingsModel model
    spacing: 4
    padding: 8

    Repeater {
        model: panel.block.rows
        delegate: SettingSwitchRow {
            id: row
            required property var modelData
            on: {
                if (!panel.model) return false
                void panel.model.revision // read again at each change of the model
                return panel.model.switchOn(modelData.key)
            }
            objectName: "switch:" + modelData.key
            width: parent ? parent.width : 0
            title: modelData.title
            subtitle: modelData.subtitle
            icon: modelData.icon
            onActivated: panel.model.toggle(modelData.key)
        }
    }
}
