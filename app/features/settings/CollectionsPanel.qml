import QtQuick
import Vantrel

// The collections panel of the Home layout page: the built-in packs' switch, the imported
// packs (activating one removes it, without asking) and the import field.
Panel {
    id: panel
    objectName: "collectionsPanel"
    readonly property CollectionsPanelModel model: CollectionsPanelModel { id: model }
    Component.onCompleted: model.start()
    Connections { target: model; function onFieldCleared() { field.text = "" } }

    Row {
        spacing: 12
        IconTile { icon: "folder"; size: 30; anchors.verticalCenter: parent.verticalCenter }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            VtText { text: "Collections"; style: T.bold(T.bodyLarge); unscaled: true }
            VtText {
                text: "Rows of themed folders on Home, like Harry Potter or Studio Ghibli."
                style: T.labelMedium
                color: VT.muted
                unscaled: true
            }
        }
    }
    SettingSwitchRow {
        id: builtin
        objectName: "collectionsBuiltin"
        width: parent.width
        title: "Franchises and studios"
        subtitle: panel.model.builtinSubtitle
        icon: "star"
        on: panel.model.builtinOn
        onActivated: panel.model.toggleBuiltin()
    }
    Repeater {
        model: panel.model.packs
        delegate: SettingValueRow {
            required property var modelData
            objectName: "collectionsPack:" + modelData.id
            width: parent ? parent.width : 0
            title: modelData.title
            subtitle: modelData.subtitle
            icon: "link"
            value: "Remove"
            valueBold: true
            valueColor: "#FF6B6B"
            chevron: false
            onActivated: panel.model.remove(modelData.id)
        }
    }
    Row {
        width: parent.width
        spacing: 12
        VtTextField {
            id: field
            objectName: "collectionsField"
            width: parent.width - importButton.width - 12
            label: "Import collections"
            hint: "A link to a collections file (the format ARVIO uses)"
            inputHints: Qt.ImhNoAutoUppercase
            onSubmitted: (t) => panel.model.importText(t)
        }
        PillButton {
            id: importButton
            objectName: "collectionsImport"
            anchors.bottom: parent.bottom
            primary: true
            icon: "download"
            title: panel.model.importLabel
            onActivated: panel.model.importText(field.text)
        }
    }
    VtText {
        objectName: "collectionsMessage"
        visible: panel.model.message !== ""
        width: parent.width
        text: panel.model.message
        textFormat: Text.PlainText
        style: T.bodySmall
        color: panel.model.messageIsError ? "#FF6B6B" : VT.amber
        wrapMode: Text.Wrap
    }
}
