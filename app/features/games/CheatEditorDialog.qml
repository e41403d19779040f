import QtQuick
import Vantrel

// A cheat typed or changed: its description, the kind of code (chips, when the system takes
// more than one), the code with its format line or an amber warning, "Enabled" when adding and
// "Delete this cheat" when changing. It closes with the CheatEdit as a map, or with nothing.
VtDialog {
    id: dialog
    objectName: "cheatEditorDialog"
    property var dialogHost
    property string system
    property string emulator
    property bool editing: false
    property string desc
    property string code
    dialogWidth: 600

    CheatEditorModel {
        id: editor
        system: dialog.system
        emulator: dialog.emulator
        editing: dialog.editing
        Component.onCompleted: { desc = dialog.desc; code = dialog.code }
    }
    function save() { if (editor.canSave && dialog.dialogHost) dialog.dialogHost.close(editor.result()) }
    // Done on a field's keyboard moves on to the next field, as the sign-in dialogs do: the
    // description to the chosen code type (or the code), the code to "Enabled" (or Save).
    function afterDescription() {
        if (kindRow.focusEntry) kindRow.focusEntry.forceActiveFocus()
        else codeField.input.forceActiveFocus()
    }
    function afterCode() {
        if (enabledRow.visible) enabledRow.forceActiveFocus()
        else if (saveButton.enabled) saveButton.forceActiveFocus()
    }

    VtText { text: editor.title; style: T.bold(T.headlineSmall) }
    VtText { width: parent.width; text: editor.line; style: T.bodySmall; color: VT.textDim; wrapMode: Text.WordWrap }
    VtTextField {
        objectName: "cheatDesc"
        width: parent.width
        label: "Description"
        hint: "Infinite lives"
        autofocus: true
        text: dialog.desc
        onEdited: (text) => editor.desc = text
        onSubmitted: dialog.afterDescription()
    }
    VtText { visible: editor.kinds.length > 1; text: "Code type"; style: T.labelMedium; color: VT.textDim }
    Flow {
        id: kindRow
        visible: editor.kinds.length > 1
        width: parent.width
        spacing: 8
        // Down from the description and Up from the code land on the chosen type.
        property Item focusEntry: visible && kinds.count > editor.kind ? kinds.itemAt(editor.kind) : null
        Repeater {
            id: kinds
            model: editor.kinds.length > 1 ? editor.kinds : []
            ChipButton {
                required property string modelData
                required property int index
                objectName: "cheatKind_" + modelData
                label: (index === editor.kind ? "✓ " : "") + modelData
                selected: index === editor.kind
                onActivated: editor.kind = index
            }
        }
    }
    VtTextField {
        id: codeField
        objectName: "cheatCode"
        width: parent.width
        label: editor.codeLabel
        hint: editor.codeHint
        text: dialog.code
        onEdited: (text) => editor.code = text
        onSubmitted: dialog.afterCode()
    }
    VtText {
        objectName: "cheatFormat"
        visible: text !== ""
        width: parent.width
        text: editor.formatLine
        style: T.bodySmall
        color: editor.valid ? VT.textDim : VT.amber
        wrapMode: Text.WordWrap
    }
    SettingRow {
        id: enabledRow
        objectName: "cheatEnabled"
        visible: !editor.editing
        width: parent.width
        title: "Enabled"
        subtitle: "Turn it on now."
        trailing: Component { SwitchIndicator { checked: editor.enabled } }
        onActivated: editor.enabled = !editor.enabled
    }
    Item {
        width: parent.width
        height: saveButton.height
        PillButton {
            objectName: "cheatDelete"
            visible: editor.editing
            title: "Delete this cheat"
            icon: "delete"
            onActivated: if (dialog.dialogHost) dialog.dialogHost.close(editor.removal())
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            PillButton { objectName: "cheatCancel"; title: "Cancel"; onActivated: if (dialog.dialogHost) dialog.dialogHost.close() }
            PillButton {
                id: saveButton
                objectName: "cheatSave"
                primary: true
                enabled: editor.canSave
                title: editor.editing ? "Save" : "Add cheat"
                icon: "check"
                onActivated: dialog.save()
            }
        }
    }
}
