import QtQuick
import Vantrel

// One remote's buttons and what each does, from the latest device list: a row opens the
// picker, "Learn buttons" closes the editor and starts learning, "Reset all" drops every
// change. A device that leaves the list turns it into "This remote is gone.".
VtDialog {
    id: dialog
    objectName: "buttonEditor"
    property var dialogHost
    property Item page
    property alias deviceId: editor.deviceId
    readonly property ButtonEditorModel model: ButtonEditorModel { id: editor; input: RemoteInput }

    dialogWidth: 560

    function close() { if (dialogHost) dialogHost.close() }
    function keepFocus() {
        if (editor.gone && !doneButton.activeFocus && dialog.activeFocus) doneButton.forceActiveFocus()
    }

    Connections {
        target: editor
        function onPickRequested(code, label, action, defaultAction) {
            dialog.page.showPicker(label, action, defaultAction, function(pick) {
                if (pick === undefined || pick === null) return
                if (pick.action === null || pick.action === undefined) editor.pickDefault(code)
                else editor.pickAction(code, pick.action)
            })
        }
        // When the device goes, "Done" is the one control left and keeps the dialog's focus.
        function onDeviceChanged() { Qt.callLater(dialog.keepFocus) }
    }

    VtText {
        objectName: "editorGone"
        visible: editor.gone
        width: parent.width
        text: "This remote is gone."
        style: T.bodyMedium
    }
    VtText {
        objectName: "editorTitle"
        visible: !editor.gone
        width: parent.width
        text: editor.title
        textFormat: Text.PlainText
        style: T.bold(T.titleMedium)
    }
    VtText {
        objectName: "editorNote"
        visible: !editor.gone
        width: parent.width
        text: editor.note
        style: T.bodySmall
        color: VT.muted
        wrapMode: Text.Wrap
    }
    VtListView {
        id: list
        objectName: "editorButtons"
        visible: !editor.gone && count > 0
        width: parent.width
        height: Math.min(contentHeight, 360)
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: editor.buttons
        delegate: SettingValueRow {
            id: buttonRow
            required property var entry
            objectName: "button:" + entry.code
            width: ListView.view ? ListView.view.width : 0
            title: entry.label
            subtitle: entry.subtitle
            valueName: "buttonAction"
            value: entry.actionLabel
            valueColor: entry.custom ? VT.coral : VT.muted
            chevron: false
            onActivated: editor.choose(entry.code)
        }
    }
    Item {
        width: parent.width
        height: doneButton.implicitHeight
        Row {
            spacing: 10
            PillButton {
                objectName: "editorLearn"
                visible: editor.canLearn
                primary: true
                title: "Learn buttons"
                icon: "school"
                onActivated: {
                    const page = dialog.page, id = editor.deviceId
                    dialog.close()
                    page.showLearn(id)
                }
            }
            PillButton {
                objectName: "editorReset"
                visible: editor.canReset
                title: "Reset all"
                icon: "restart"
                onActivated: editor.reset()
            }
        }
        PillButton {
            id: doneButton
            objectName: "editorDone"
            anchors.right: parent.right
            title: "Done"
            onActivated: dialog.close()
        }
    }
}
