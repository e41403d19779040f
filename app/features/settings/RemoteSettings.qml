import QtQuick
import Vantrel

// The Remotes page: the phone app and its paired phones, the remotes the core knows, "Try it",
// the other input devices and the closing note. Everything shown is the latest device list and
// companion state; the rows are keyed, so an event keeps the focused control focused. The
// dialogs show on the settings screen's host (or the page's own when it stands alone).
FocusScope {
    id: page
    objectName: "remoteSettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    property var dialogHost: null
    readonly property var dialogs: dialogHost || ownDialogs
    readonly property RemoteSettingsModel model: RemoteSettingsModel { id: model; input: RemoteInput }

    function showEditor(id) {
        dialogs.show(editorDialog, { deviceId: id, page: page })
    }
    function showLearn(id) {
        dialogs.show(learnDialog, { deviceId: id, page: page })
    }
    // The picker over the dialog that asks; done(pick) gets {action: name or null}, or
    // undefined when cancelled.
    function showPicker(label, action, defaultAction, done) {
        dialogs.show(actionPicker, { label: label, action: action, defaultAction: defaultAction }, done)
    }

    Component { id: editorDialog; ButtonEditorDialog {} }
    Component { id: learnDialog; LearnDialog {} }
    Component { id: actionPicker; ActionPicker {} }

    Item {
        parent: page.Window.window ? page.Window.window.contentItem : page
        anchors.fill: parent
        z: 1000
        visible: !page.dialogHost
        VtDialogHost {
            id: ownDialogs
            objectName: "remoteDialogs"
            readonly property QtObject popup: QtObject { function close() { ownDialogs.closeTop() } }
            onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
            Component.onDestruction: Shell.removePopup(popup)
        }
    }

    component NotYet: VtText {
        width: parent ? parent.width : 0
        text: "Not in this version yet."
        style: T.bodyMedium
        color: VT.muted
    }
    component Note: VtText {
        width: parent ? parent.width : 0
        style: T.bodySmall
        color: VT.muted
        wrapMode: Text.Wrap
    }

    Column {
        id: column
        width: parent.width
        spacing: 12

        // The phone app.
        Panel {
            objectName: "companionPanel"
            spacing: 4
            SettingSwitchRow {
                objectName: "phoneApp"
                width: parent.width
                title: "Phone app"
                icon: "phone"
                subtitle: model.companionPublished ? model.phoneAppSubtitle : ""
                enabled: model.companionPublished
                switchShown: model.companionPublished
                on: model.phoneAppEnabled
                onActivated: model.togglePhoneApp()
            }
            NotYet { objectName: "companionNotYet"; visible: !model.companionPublished; leftPadding: 12 }
            Repeater {
                model: page.model.phoneRows
                delegate: SettingRow {
                    required property var entry
                    objectName: "phone:" + entry.id
                    width: parent ? parent.width : 0
                    title: entry.name
                    subtitle: entry.subtitle
                    icon: entry.icon
                    trailing: Component { VtIcon { name: "delete"; size: 18; color: VT.muted } }
                    onActivated: page.model.forgetPhone(entry.id)
                }
            }
        }

        // The remotes.
        Panel {
            objectName: "remotesPanel"
            spacing: 4
            NotYet { objectName: "remotesNotYet"; visible: !model.remotesPublished }
            Repeater {
                model: page.model.remoteRows
                delegate: RemoteRow {
                    required property var entry
                    row: entry
                    owner: page
                    width: parent ? parent.width : 0
                }
            }
            SettingValueRow {
                objectName: "noRemote"
                visible: model.remotesPublished && model.noRemote
                width: parent.width
                title: "No remote found"
                subtitle: model.noRemoteSubtitle
                icon: "remote"
                value: "Bluetooth settings"
                valueColor: VT.coral
                chevron: false
                onActivated: model.openBluetoothSettings()
            }
        }

        // Try it.
        Panel {
            objectName: "tryItPanel"
            Item {
                width: parent.width
                height: Math.max(tryTile.height, tryTexts.implicitHeight)
                IconTile { id: tryTile; icon: "touch"; size: 30; anchors.verticalCenter: parent.verticalCenter }
                Column {
                    id: tryTexts
                    x: tryTile.width + 12
                    width: parent.width - x - (pill.visible ? pill.width + 16 : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    VtText { text: "Try it"; style: T.bold(T.bodyMedium) }
                    VtText {
                        width: parent.width
                        text: "Press a button on a remote to see what Vantrel does with it."
                        style: T.labelMedium
                        color: VT.muted
                    }
                }
                MetaPill {
                    id: pill
                    objectName: "tryItLabel"
                    visible: model.lastCommandLabel !== ""
                    text: model.lastCommandLabel
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        // Other input devices.
        Panel {
            objectName: "othersPanel"
            visible: !model.remotesPublished || model.showOthers
            spacing: 6
            Eyebrow { text: "Other input devices"; color: VT.muted }
            NotYet { objectName: "othersNotYet"; visible: !model.remotesPublished }
            Note {
                visible: model.remotesPublished
                text: "Not used as remotes. If one of these is a remote Vantrel didn't recognize, turn it on here and teach it the buttons."
            }
            Repeater {
                model: page.model.otherRows
                delegate: OtherDeviceRow {
                    required property var entry
                    row: entry
                    owner: page
                    width: parent ? parent.width : 0
                }
            }
        }

        Note {
            text: "Known remotes (NVIDIA SHIELD, Google TV, Fire TV and Android TV remotes) work right away; any other remote gets the standard TV-remote buttons. Changes are saved per remote and come back when it reconnects."
        }
    }

    // One remote: its tile, name and state, and its buttons.
    component RemoteRow: Item {
        id: remoteRow
        required property var row
        required property Item owner
        objectName: "remote:" + row.id
        implicitHeight: remoteColumn.implicitHeight + 16
        Column {
            id: remoteColumn
            x: 12
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Item {
                width: parent.width
                height: Math.max(30, remoteTexts.implicitHeight, buttonsRow.implicitHeight)
                IconTile {
                    id: remoteTile
                    icon: "remote"
                    size: 30
                    highlighted: remoteRow.row.connected
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    id: remoteTexts
                    x: remoteTile.width + 12
                    width: parent.width - x - buttonsRow.width - 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Row {
                        width: parent.width
                        spacing: 8
                        VtText {
                            objectName: "remoteName"
                            width: Math.min(implicitWidth, parent.width - 16)
                            text: remoteRow.row.name
                            textFormat: Text.PlainText
                            style: T.bold(T.bodyMedium)
                        }
                        StatusDot { on: remoteRow.row.connected; anchors.verticalCenter: parent.verticalCenter }
                    }
                    VtText {
                        objectName: "remoteLine"
                        width: parent.width
                        text: remoteRow.row.line
                        textFormat: Text.PlainText
                        style: T.labelMedium
                        color: VT.muted
                    }
                }
                Row {
                    id: buttonsRow
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    PillButton {
                        objectName: "buttons:" + remoteRow.row.id
                        title: "Buttons"
                        icon: "sliders"
                        onActivated: remoteRow.owner.showEditor(remoteRow.row.id)
                    }
                    PillButton {
                        objectName: "learn:" + remoteRow.row.id
                        title: "Learn"
                        icon: "school"
                        enabled: remoteRow.row.connected
                        onActivated: remoteRow.owner.showLearn(remoteRow.row.id)
                    }
                    PillButton {
                        objectName: "notRemote:" + remoteRow.row.id
                        visible: remoteRow.row.connected
                        title: "Not a remote"
                        onActivated: remoteRow.owner.model.notARemote(remoteRow.row.id)
                    }
                    PillButton {
                        objectName: "forget:" + remoteRow.row.id
                        visible: !remoteRow.row.connected
                        title: "Forget"
                        icon: "delete"
                        onActivated: remoteRow.owner.model.forget(remoteRow.row.id)
                    }
                }
            }
            VtText {
                objectName: "unreadable"
                visible: remoteRow.row.unreadable
                x: remoteTexts.x
                width: parent.width - x
                text: "Vantrel can't read this device. On Linux, add your user to the 'input' group and sign in again."
                style: T.labelMedium
                color: VT.amber
                wrapMode: Text.Wrap
            }
        }
    }

    // A connected device that is not used as a remote.
    component OtherDeviceRow: Item {
        id: otherRow
        required property var row
        required property Item owner
        objectName: "other:" + row.id
        implicitHeight: Math.max(30, otherTexts.implicitHeight, otherButtons.implicitHeight) + 16
        IconTile { id: otherTile; x: 12; icon: "keyboard"; size: 30; anchors.verticalCenter: parent.verticalCenter }
        Column {
            id: otherTexts
            x: otherTile.x + otherTile.width + 12
            width: parent.width - x - otherButtons.width - 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            VtText {
                width: parent.width
                text: otherRow.row.name
                textFormat: Text.PlainText
                style: T.semi(T.bodyMedium)
            }
            VtText {
                objectName: "otherLine"
                width: parent.width
                text: otherRow.row.line
                textFormat: Text.PlainText
                style: T.labelMedium
                color: VT.muted
            }
        }
        Row {
            id: otherButtons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            PillButton {
                objectName: "automatic:" + otherRow.row.id
                visible: otherRow.row.automatic
                title: "Automatic"
                onActivated: otherRow.owner.model.automatic(otherRow.row.id)
            }
            PillButton {
                objectName: "useAsRemote:" + otherRow.row.id
                title: "Use as remote"
                icon: "remote"
                onActivated: otherRow.owner.model.useAsRemote(otherRow.row.id)
            }
        }
    }
}
