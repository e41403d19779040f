import QtQuick
import Vantrel

// One debrid service: its account line, then Disconnect when connected, else the sign-in
// choices, the key form or the code view; the last message under them in every mode.
Panel {
    id: root
    property DebridPanelModel panel
    objectName: "debridPanel:" + (panel ? panel.id : "")
    spacing: 12

    Connections {
        target: root.panel
        function onKeyCleared() { keyField.text = "" }
    }

    // When the panel changes form, the focus goes to its first control if it was inside the
    // panel or went with a control that disappeared.
    readonly property string form: !panel ? "" : panel.connected ? "connected"
                                   : panel.mode + (panel.codeView.hasCode ? ":code" : "")
    onFormChanged: if (focusHere()) Qt.callLater(focusFirst)
    function focusHere() {
        const f = root.Window.activeFocusItem
        if (!f || !f.visible || !f.activeFocusOnTab) return true
        for (let i = f; i; i = i.parent) if (i === root) return true
        return false
    }
    function focusFirst() {
        if (form === "connected") disconnectButton.forceActiveFocus()
        else if (form === "idle") (panel.codeSignIn ? codeButton : keyButton).forceActiveFocus()
        else if (form === "enterKey") keyField.input.forceActiveFocus()
        else codeView.focusFirst()
    }

    Row {
        spacing: 12
        IconTile { icon: "download"; size: 30; highlighted: root.panel.connected; anchors.verticalCenter: parent.verticalCenter }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            VtText { text: root.panel.displayName; style: T.bold(T.bodyLarge) }
            VtText {
                objectName: "accountLine"
                text: root.panel.accountLine
                textFormat: Text.PlainText
                style: T.labelMedium
                color: !root.panel.connected ? VT.muted : (root.panel.premium ? VT.good : VT.coral)
            }
        }
    }

    PillButton {
        id: disconnectButton
        objectName: "disconnect"
        visible: root.panel.connected
        title: "Disconnect"
        icon: "close"
        enabled: !kidsLock.locked
        onActivated: root.panel.disconnect()
    }
    KidsLockNote { id: kidsLock }

    Row {
        visible: !root.panel.connected && root.panel.mode === "idle"
        spacing: 10
        PillButton {
            id: codeButton
            objectName: "signInWithCode"
            visible: root.panel.codeSignIn
            primary: true
            title: "Sign in with a code"
            icon: "grid"
            enabled: !kidsLock.locked
            onActivated: root.panel.startCode()
        }
        PillButton {
            id: keyButton
            objectName: "enterKey"
            primary: !root.panel.codeSignIn
            title: "Enter API key"
            icon: "plus"
            enabled: !kidsLock.locked
            onActivated: root.panel.enterKey()
        }
    }

    Column {
        visible: !root.panel.connected && root.panel.mode === "enterKey"
        width: parent.width
        spacing: 10
        VtTextField {
            id: keyField
            objectName: "debridKeyField"
            label: root.panel.keyLabel
            hint: root.panel.keyHint
            // A key is a secret: bullets here and on the on-screen keyboard.
            obscure: true
            fieldWidth: 460
            onSubmitted: (text) => root.panel.saveKey(text)
        }
        Row {
            spacing: 10
            PillButton {
                objectName: "saveKey"
                primary: true
                title: root.panel.saveLabel
                enabled: !root.panel.busy
                onActivated: root.panel.saveKey(keyField.text)
            }
            PillButton {
                objectName: "cancelKey"
                title: "Cancel"
                onActivated: root.panel.cancel()
            }
            PillButton { title: "Get my key"; icon: "chevronRight"; onActivated: root.panel.openKeyPage() }
        }
        VtText { text: root.panel.keyNote; style: T.bodySmall; color: VT.muted }
    }

    CodeView {
        id: codeView
        visible: !root.panel.connected && root.panel.mode === "code"
        width: parent.width
        view: root.panel.codeView
        onNewCode: root.panel.startCode()
        onCancelled: root.panel.cancel()
    }

    VtText {
        objectName: "debridMessage"
        visible: root.panel.message !== ""
        width: parent.width
        text: root.panel.message
        textFormat: Text.PlainText
        style: T.bodySmall
        color: VT.error
        wrapMode: Text.Wrap
    }
}
