import QtQuick
import Vantrel

// The TMDB key page: the key's status, the key form and the buttons that start it.
FocusScope {
    id: page
    objectName: "tmdbSettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    readonly property TmdbSettingsModel model: TmdbSettingsModel { id: model }
    Component.onCompleted: model.start()

    Connections {
        target: model
        function onFieldCleared() {
            // Leaving the form puts the focus back on the button that opened it.
            keyField.text = ""
            if (page.activeFocus) Qt.callLater(() => addButton.forceActiveFocus())
        }
    }

    Column {
        id: column
        width: parent.width
        spacing: 12

        Panel {
            spacing: 14
            VtText {
                width: Math.min(parent.width, 760)
                text: "Add your TMDB (The Movie Database) API key and Vantrel uses TMDB as well as your addons: search finds more titles and shows their posters, and title pages get artwork, logos and episode images where an addon has none."
                style: T.bodyMedium
                color: VT.textDim
                wrapMode: Text.Wrap
            }
            Row {
                spacing: 8
                StatusDot { on: model.connected; anchors.verticalCenter: parent.verticalCenter }
                VtText { objectName: "tmdbStatus"; text: model.statusLine; style: T.semi(T.bodyMedium) }
            }
            Column {
                visible: model.editing
                spacing: 12
                width: parent.width
                VtTextField {
                    id: keyField
                    objectName: "tmdbKeyField"
                    label: "TMDB API key or read access token"
                    hint: model.fieldHint
                    // Shown as bullets, also on the on-screen keyboard: a key is a secret.
                    obscure: true
                    fieldWidth: 520
                    onSubmitted: (text) => model.save(text)
                    onVisibleChanged: if (visible) Qt.callLater(() => keyField.input.forceActiveFocus())
                }
                Row {
                    spacing: 10
                    PillButton {
                        objectName: "tmdbSave"
                        primary: true
                        title: model.saveLabel
                        enabled: !model.busy
                        onActivated: model.save(keyField.text)
                    }
                    PillButton { objectName: "tmdbCancel"; title: "Cancel"; onActivated: model.cancel() }
                    PillButton {
                        title: "Get a key"
                        icon: "chevronRight"
                        onActivated: model.openKeyPage()
                    }
                }
            }
            Row {
                visible: !model.editing
                spacing: 10
                PillButton {
                    id: addButton
                    objectName: "tmdbAdd"
                    title: model.addLabel
                    icon: "plus"
                    primary: !model.connected
                    enabled: !kidsLock.locked
                    onActivated: model.edit()
                }
                PillButton {
                    objectName: "tmdbRemove"
                    visible: model.connected
                    enabled: !kidsLock.locked
                    title: model.removeLabel
                    icon: "close"
                    onActivated: model.remove()
                }
                PillButton {
                    visible: !model.connected
                    title: "Get a key"
                    icon: "chevronRight"
                    onActivated: model.openKeyPage()
                }
            }
            KidsLockNote { id: kidsLock }
            VtText {
                objectName: "tmdbError"
                visible: model.error !== ""
                width: parent.width
                text: model.error
                textFormat: Text.PlainText
                style: T.bodySmall
                color: VT.amber
                wrapMode: Text.Wrap
            }
        }
        VtText {
            width: parent.width
            text: model.note
            style: T.bodySmall
            color: VT.muted
            wrapMode: Text.Wrap
        }
    }
}
