import QtQuick
import Vantrel

// A notice (OK alone) or a question (Cancel, focused, and the confirming button): the title and
// the body in plain text. The confirming button answers true, Cancel false; Back answers nothing.
VtDialog {
    id: dialog
    objectName: cancelTitle !== "" ? "pcConfirmDialog" : "pcNoticeDialog"
    property var dialogHost
    property string title
    property string body
    property string cancelTitle: ""
    property string confirmTitle: "OK"
    dialogWidth: 480

    VtText { width: parent.width; text: dialog.title; style: T.extra(T.titleLarge); wrapMode: Text.Wrap }
    VtText { objectName: "pcDialogBody"; width: parent.width; text: dialog.body; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.Wrap }
    Row {
        anchors.right: parent.right
        spacing: 10
        PillButton {
            objectName: "pcDialogCancel"
            visible: dialog.cancelTitle !== ""
            title: dialog.cancelTitle
            autofocus: visible
            onActivated: if (dialog.dialogHost) dialog.dialogHost.close(false)
        }
        PillButton {
            objectName: "pcDialogConfirm"
            title: dialog.confirmTitle
            primary: true
            autofocus: dialog.cancelTitle === ""
            onActivated: if (dialog.dialogHost) dialog.dialogHost.close(true)
        }
    }
}
