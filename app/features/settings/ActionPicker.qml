import QtQuick
import Vantrel

// What one button should do: its default (which the core restores as "system"), the 27
// actions with the current one selected, and Cancel. Closes with {action: name}, {action:
// null} for the default, or nothing when cancelled.
VtDialog {
    id: dialog
    objectName: "actionPicker"
    property var dialogHost
    property alias label: picker.label
    property alias action: picker.action
    property alias defaultAction: picker.defaultAction
    readonly property ActionPickerModel model: ActionPickerModel { id: picker }

    dialogWidth: 560

    function close(result) { if (dialogHost) dialogHost.close(result) }

    VtText {
        objectName: "pickerTitle"
        width: parent.width
        text: picker.title
        textFormat: Text.PlainText
        style: T.bold(T.titleMedium)
        wrapMode: Text.Wrap
    }
    ChipButton {
        objectName: "pickDefault"
        autofocus: true
        label: picker.defaultChip
        selected: false
        onActivated: dialog.close({ action: null })
    }
    Flow {
        width: parent.width
        spacing: 8
        Repeater {
            model: picker.chips
            delegate: ChipButton {
                required property var modelData
                objectName: "pick:" + modelData.name
                label: modelData.label
                selected: modelData.selected
                onActivated: dialog.close({ action: modelData.name })
            }
        }
    }
    Item {
        width: parent.width
        height: cancel.implicitHeight
        PillButton {
            id: cancel
            objectName: "pickCancel"
            anchors.right: parent.right
            title: "Cancel"
            onActivated: dialog.close(undefined)
        }
    }
}
