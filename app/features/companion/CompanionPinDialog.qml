import QtQuick
import Vantrel

// The pairing code: a phone symbol, "Pair " and the phone's name, the hint, the code in large
// letters and Cancel, focused first. It follows every companion state and closes itself when a
// state without a code arrives (the phone paired, the code expired or was withdrawn). The
// phone's name is the phone's own text: drawn as plain text.
VtDialog {
    id: dialog
    objectName: "companionPinDialog"
    property Item dialogHost: null

    dialogWidth: 460
    padding: 32
    spacing: 14
    cardColor: "#12141F"

    function close() { if (dialogHost) dialogHost.close() }

    Connections {
        target: Companion
        function onPinWithdrawn() { dialog.close() }
    }

    VtIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "phone"
        size: 40
    }
    VtText {
        objectName: "pinTitle"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: Companion.pinTitle
        textFormat: Text.PlainText
        style: T.bold(T.titleLarge)
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }
    VtText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "Type this code in Vantrel Remote"
        style: T.bodyMedium
        color: VT.muted
    }
    VtText {
        objectName: "pinCode"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Companion.pin
        textFormat: Text.PlainText
        style: T.spaced(T.sized(T.extra(T.displaySmall), 56), 14)
        lineHeight: 1.1
    }
    PillButton {
        objectName: "pinCancel"
        anchors.horizontalCenter: parent.horizontalCenter
        title: "Cancel"
        icon: "close"
        autofocus: true
        onActivated: dialog.close()
    }
}
