import QtQuick
import Vantrel

// The notice for a game without any save.
VtDialog {
    id: dialog
    objectName: "noSaveDialog"
    property var dialogHost
    dialogWidth: 400

    VtIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "close"; size: 32; color: VT.textDim }
    VtText { anchors.horizontalCenter: parent.horizontalCenter; text: "No saved Game"; style: T.bold(T.titleLarge) }
    VtText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "There are no saves for this game yet."
        style: T.bodyMedium
        color: VT.textDim
        wrapMode: Text.WordWrap
    }
    PillButton {
        objectName: "noSaveOk"
        anchors.horizontalCenter: parent.horizontalCenter
        primary: true
        autofocus: true
        title: "OK"
        onActivated: if (dialog.dialogHost) dialog.dialogHost.close()
    }
}
