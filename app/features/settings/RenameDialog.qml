import QtQuick
import Vantrel

// Renames a Home row: closes with the typed text (Save or Enter), with the empty text (the
// row's own name back) or with nothing (Cancel).
VtDialog {
    id: dialog
    objectName: "renameDialog"
    property var dialogHost
    property string title
    property string defaultTitle
    dialogWidth: 460
    spacing: 14

    function finish(result) { if (dialogHost) dialogHost.close(result) }

    VtText { text: "Rename row"; style: T.bold(T.titleMedium) }
    VtTextField {
        id: field
        objectName: "renameField"
        width: parent.width
        label: "Name"
        text: dialog.title
        maximumLength: 60
        autofocus: true
        onSubmitted: (t) => dialog.finish(t)
    }
    Flow {
        width: parent.width
        spacing: 10
        PillButton { objectName: "renameSave"; primary: true; title: "Save"; onActivated: dialog.finish(field.text) }
        PillButton {
            objectName: "renameDefault"
            title: "Use \"" + dialog.defaultTitle + "\""
            onActivated: dialog.finish("")
        }
        PillButton { objectName: "renameCancel"; title: "Cancel"; onActivated: dialog.finish(undefined) }
    }
}
