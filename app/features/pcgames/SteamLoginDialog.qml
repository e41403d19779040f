import QtQuick
import Vantrel

// The Steam sign-in: account name and password (then a Steam Guard code when Steam asks), or a
// QR code for the Steam app. One request at a time; the core's progress shows as the status.
// Closing it while a request runs stops the sign-in; the password box is emptied as it goes.
// Done on a field's keyboard (or Return) is done typing it: the focus moves on to the next
// control (the password, Sign in, Send), which OK then activates.
VtDialog {
    id: dialog
    objectName: "steamLoginDialog"
    property var dialogHost
    dialogWidth: 520

    SteamLoginModel {
        id: steam
        onFinished: if (dialog.dialogHost) dialog.dialogHost.close(true)
    }

    function signIn() {
        if (steam.running) return
        steam.signIn(nameField.text, passwordField.text)
    }
    function sendGuard() { steam.sendGuard(guardField.text) }

    Component.onDestruction: {
        passwordField.text = ""
        guardField.text = ""
    }

    VtText { text: "Sign in to Steam"; style: T.bold(T.headlineSmall) }

    VtText {
        objectName: "steamQrWaiting"
        visible: steam.qrMode && steam.qrAddress === ""
        text: "Getting a QR code…"
        style: T.bodyMedium
        color: VT.textDim
    }
    Item {
        visible: steam.qrMode && steam.qrAddress !== ""
        width: parent.width
        height: qr.height
        QrBox { id: qr; objectName: "steamQr"; anchors.horizontalCenter: parent.horizontalCenter; text: steam.qrAddress }
    }
    VtTextField {
        id: nameField
        objectName: "steamName"
        visible: !steam.qrMode
        width: parent.width
        label: "Steam account name"
        autofocus: true
        inputHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        onSubmitted: passwordField.input.forceActiveFocus()
    }
    VtTextField {
        id: passwordField
        objectName: "steamPassword"
        visible: !steam.qrMode
        width: parent.width
        label: "Password"
        obscure: true
        onSubmitted: signInButton.forceActiveFocus()
    }
    Item {
        id: guardRow
        objectName: "steamGuardRow"
        visible: steam.guardKind !== ""
        width: parent.width
        height: visible ? Math.max(guardField.height, send.height) : 0
        VtTextField {
            id: guardField
            objectName: "steamGuard"
            width: parent.width - send.width - 12
            label: "Steam Guard code"
            autofocus: true
            inputHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            onSubmitted: send.forceActiveFocus()
        }
        PillButton {
            id: send
            objectName: "steamSend"
            anchors { right: parent.right; bottom: parent.bottom }
            primary: true
            title: "Send"
            onActivated: dialog.sendGuard()
        }
        // The row shows each time Steam asks for a code, while the focus is still on the
        // password or Sign in the user chose: the code box takes it, as the code is what is
        // wanted next.
        onVisibleChanged: if (visible) Qt.callLater(guardRow.takeFocus)
        // A method of the row: the call is dropped when the dialog has gone meanwhile.
        function takeFocus() { guardField.input.forceActiveFocus() }
    }
    VtText {
        objectName: "steamStatus"
        visible: steam.status !== ""
        width: parent.width
        text: steam.status
        style: T.bodyMedium
        color: VT.textDim
        wrapMode: Text.Wrap
    }
    VtText {
        objectName: "steamError"
        visible: steam.error !== ""
        width: parent.width
        text: steam.error
        style: T.bodyMedium
        color: VT.coral
        wrapMode: Text.Wrap
    }
    Item {
        width: parent.width
        height: buttons.height
        Row {
            id: buttons
            anchors.right: parent.right
            spacing: 12
            PillButton {
                objectName: "steamUseQr"
                visible: !steam.qrMode && !steam.running
                title: "Use a QR code"
                icon: "qrCode"
                onActivated: steam.useQrCode()
            }
            PillButton {
                objectName: "steamCancel"
                title: "Cancel"
                onActivated: if (dialog.dialogHost) dialog.dialogHost.close(false)
            }
            PillButton {
                id: signInButton
                objectName: "steamSignIn"
                visible: !steam.qrMode
                primary: true
                title: steam.running ? "Signing in…" : "Sign in"
                icon: "login"
                onActivated: dialog.signIn()
            }
        }
    }
}
