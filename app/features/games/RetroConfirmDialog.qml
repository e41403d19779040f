import QtQuick
import Vantrel

// A yes/no question of the emulator options and cheats pages: it closes with true for the
// action, false for Cancel (which has the focus), nothing when dismissed.
VtDialog {
    id: confirm
    objectName: "confirmDialog"
    property var dialogHost
    property string title
    property string body
    property string action
    dialogWidth: 480
    VtText { objectName: "confirmTitle"; width: parent.width; text: confirm.title; style: T.w(T.titleLarge, 800); wrapMode: Text.WordWrap }
    VtText { objectName: "confirmBody"; width: parent.width; text: confirm.body; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.WordWrap }
    Item { width: 1; height: 4 }
    Row {
        anchors.right: parent.right
        spacing: 10
        PillButton { objectName: "confirmCancel"; autofocus: true; title: "Cancel"; onActivated: confirm.dialogHost.close(false) }
        PillButton { objectName: "confirmYes"; primary: true; title: confirm.action; onActivated: confirm.dialogHost.close(true) }
    }
}
