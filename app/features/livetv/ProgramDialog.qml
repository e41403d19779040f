import QtQuick
import Vantrel

// A programme that is neither on now nor can be caught up: the channel, the title, its times
// (with the minutes until it starts), the description and why it can't play.
VtDialog {
    id: dialog
    objectName: "liveProgramDialog"
    property var dialogHost
    property var texts: ({})
    dialogWidth: 480

    VtText {
        width: parent.width
        text: (dialog.texts.heading || "").toUpperCase()
        style: T.bold(T.labelSmall)
        color: VT.amber
    }
    VtText {
        width: parent.width
        text: dialog.texts.title || ""
        style: T.bold(T.titleLarge)
        wrapMode: Text.Wrap
    }
    VtText {
        objectName: "liveProgramTimes"
        width: parent.width
        text: dialog.texts.times || ""
        style: T.bodyMedium
        color: VT.muted
    }
    VtText {
        width: parent.width
        visible: text !== ""
        text: dialog.texts.desc || ""
        style: T.bodyMedium
        wrapMode: Text.Wrap
    }
    VtText {
        objectName: "liveProgramNote"
        width: parent.width
        visible: text !== ""
        text: dialog.texts.note || ""
        style: T.bodySmall
        color: VT.muted
        wrapMode: Text.Wrap
    }
    PillButton {
        objectName: "liveProgramClose"
        anchors.right: parent.right
        title: "Close"
        autofocus: true
        onActivated: if (dialog.dialogHost) dialog.dialogHost.closeTop()
    }
}
