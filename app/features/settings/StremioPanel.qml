import QtQuick
import Vantrel

// The Stremio panel: the account and its add-on sync when connected, else the sign-in form.
// The two fields keep their text while the page is shown.
Panel {
    id: root
    property StremioPanelModel panel
    objectName: "stremioPanel"
    spacing: 12

    onConnectedChanged: if (focusHere()) Qt.callLater(focusFirst)
    readonly property bool connected: panel ? panel.connected : false
    function focusHere() {
        const f = root.Window.activeFocusItem
        if (!f || !f.visible || !f.activeFocusOnTab) return true
        for (let i = f; i; i = i.parent) if (i === root) return true
        return false
    }
    function focusFirst() { (connected ? syncButton : emailField.input).forceActiveFocus() }
    function login() { root.panel.login(emailField.text, passwordField.text) }

    Eyebrow { text: "Stremio account · addons only"; color: VT.muted }

    Column {
        visible: root.connected
        width: parent.width
        spacing: 12
        Row {
            spacing: 8
            StatusDot { on: root.panel.statusOn; anchors.verticalCenter: parent.verticalCenter }
            VtText { objectName: "stremioAccount"; text: root.panel.account; textFormat: Text.PlainText; style: T.semi(T.bodyMedium) }
        }
        VtText {
            objectName: "stremioStatus"
            width: parent.width
            text: root.panel.statusLine
            textFormat: Text.PlainText
            style: T.labelMedium
            color: root.panel.statusIsError ? VT.error : VT.muted
            wrapMode: Text.Wrap
        }
        Row {
            spacing: 10
            PillButton {
                id: syncButton
                objectName: "stremioSync"
                primary: true
                title: "Sync addons now"
                icon: "refresh"
                onActivated: root.panel.syncNow()
            }
            PillButton { objectName: "stremioDisconnect"; title: "Disconnect"; icon: "back"; onActivated: root.panel.disconnect() }
        }
        VtText {
            width: parent.width
            text: "Addons added or removed in Stremio show up here, and addons you add here are added to Stremio. Your Stremio library is not touched."
            style: T.bodySmall
            color: VT.muted
            wrapMode: Text.Wrap
        }
    }

    Column {
        visible: !root.connected
        width: parent.width
        spacing: 12
        VtText {
            width: parent.width
            text: "Sign in with your Stremio account to sync your addon collection in both directions."
            style: T.bodyMedium
            color: VT.textDim
            wrapMode: Text.Wrap
        }
        VtTextField {
            id: emailField
            objectName: "stremioEmail"
            label: "Email"
            hint: root.panel.emailHint
            inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            fieldWidth: 340
        }
        VtTextField {
            id: passwordField
            objectName: "stremioPassword"
            label: "Password"
            hint: "Your Stremio password"
            // Bullets here and on the on-screen keyboard.
            obscure: true
            fieldWidth: 340
            onSubmitted: root.login()
        }
        VtText {
            objectName: "stremioError"
            visible: root.panel.error !== ""
            width: parent.width
            text: root.panel.error
            textFormat: Text.PlainText
            style: T.bodySmall
            color: VT.error
            wrapMode: Text.Wrap
        }
        PillButton {
            objectName: "stremioSignIn"
            primary: true
            title: root.panel.signInLabel
            icon: "user"
            enabled: !root.panel.busy
            onActivated: root.login()
        }
    }
}
