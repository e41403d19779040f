import QtQuick
import Vantrel

// Joins a watch party with the six-letter code read out by the host; the party's video then
// starts in the integrated player. Progress lines of the stream search and failure texts come
// from outside: drawn as plain text. The dialog stays open through failures.
VtDialog {
    id: dialog
    objectName: "joinPartyDialog"
    property var dialogHost

    property bool busy: false
    property string status: ""
    property string error: ""
    // Gone with the dialog, so that a late answer changes nothing.
    property bool shown: true
    Component.onDestruction: shown = false

    dialogWidth: 420
    padding: 22
    spacing: 10

    function close() { if (dialogHost) dialogHost.close() }
    function joinParty() {
        if (busy) return
        if (field.text.trim().length !== 6) {
            error = "A party code is 6 letters."
            return
        }
        busy = true
        error = ""
        status = "Joining…"
        WatchParty.join(field.text, function(line) {
            if (dialog.shown) dialog.status = line
        }, function(failure) {
            if (!dialog.shown) return
            dialog.busy = false
            if (failure) {
                dialog.error = failure
                dialog.status = ""
            } else {
                dialog.close()
            }
        })
    }

    VtText { text: "Join a watch party"; style: T.bold(T.titleMedium) }
    VtTextField {
        id: field
        objectName: "partyCodeField"
        width: parent.width
        label: "Party code"
        hint: "ABCDEF"
        maximumLength: 6
        autofocus: true
        inputHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
        onSubmitted: dialog.joinParty()
    }
    VtText {
        objectName: "joinStatus"
        visible: dialog.status !== ""
        width: parent.width
        text: dialog.status
        textFormat: Text.PlainText
        style: T.bodySmall
        color: "#ADB0BE"
        wrapMode: Text.Wrap
    }
    VtText {
        objectName: "joinError"
        visible: dialog.error !== ""
        width: parent.width
        text: dialog.error
        textFormat: Text.PlainText
        style: T.bodySmall
        color: "#FF6B6B"
        wrapMode: Text.Wrap
    }
    Item {
        width: parent.width
        height: joinButton.implicitHeight
        PillButton {
            id: joinButton
            objectName: "joinButton"
            primary: true
            icon: "chevronRight"
            title: dialog.busy ? "Joining…" : "Join"
            enabled: !dialog.busy
            onActivated: dialog.joinParty()
        }
        PillButton {
            objectName: "joinCancel"
            anchors.right: parent.right
            title: "Cancel"
            onActivated: dialog.close()
        }
    }
}
