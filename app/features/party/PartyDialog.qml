import QtQuick
import Vantrel

// The watch party from the player: outside a party it starts one with the video that plays;
// in a party it shows the code to read out, copies it, and ends or leaves the party. The code
// and the server's failure texts come from outside: drawn as plain text.
VtDialog {
    id: dialog
    objectName: "partyDialog"
    property var dialogHost
    // The player's route, position (ms) and playing flag when the dialog opened.
    property var route: null
    property real position: 0
    property bool playing: false

    property bool busy: false
    property string error: ""
    readonly property bool inParty: WatchParty.inParty

    dialogWidth: 480
    padding: 22
    spacing: 10

    // The content changes under the focused button: the new content's first control takes it.
    onInPartyChanged: Qt.callLater(() => FocusNav.enter(dialog))

    function close() { if (dialogHost) dialogHost.close() }
    function startParty() {
        if (busy) return
        busy = true
        error = ""
        WatchParty.start(route, position, playing, function(failure) {
            if (failure) dialog.error = failure
            dialog.busy = false
        })
    }

    VtText { text: "Watch party"; style: T.bold(T.titleMedium) }

    // Not in a party.
    VtText {
        visible: !dialog.inParty
        width: parent.width
        text: "Watch this with friends, in time, with chat. They join with a code (profile menu › Join a watch party) and play it from their own addons."
        style: T.bodyMedium
        color: "#ADB0BE"
        wrapMode: Text.Wrap
    }
    VtText {
        objectName: "partyError"
        visible: !dialog.inParty && dialog.error !== ""
        width: parent.width
        text: dialog.error
        textFormat: Text.PlainText
        style: T.bodyMedium
        color: "#FF6B6B"
        wrapMode: Text.Wrap
    }
    Item {
        visible: !dialog.inParty
        width: parent.width
        height: startButton.implicitHeight
        PillButton {
            id: startButton
            objectName: "partyStart"
            primary: true
            icon: "user"
            title: dialog.busy ? "Starting…" : "Start a party"
            enabled: !dialog.busy
            autofocus: !dialog.inParty
            onActivated: dialog.startParty()
        }
        PillButton {
            objectName: "partyCancel"
            anchors.right: parent.right
            title: "Cancel"
            onActivated: dialog.close()
        }
    }

    // In a party.
    VtText {
        objectName: "partyLine"
        visible: dialog.inParty
        width: parent.width
        text: WatchParty.isHost ? "Your party is on. Friends join with this code:" : "You're in a party. Its code:"
        style: T.bodyMedium
        color: "#ADB0BE"
    }
    TextEdit {
        objectName: "partyCode"
        visible: dialog.inParty
        readOnly: true
        selectByMouse: true
        activeFocusOnPress: false
        textFormat: TextEdit.PlainText
        text: WatchParty.code || ""
        color: VT.coral
        font: T.spaced(T.sized(T.extra(T.displaySmall), 44), 8)
    }
    VtText {
        visible: dialog.inParty
        text: "T opens the chat while watching."
        style: T.bodySmall
        color: "#7C7F8C"
    }
    Item {
        visible: dialog.inParty
        width: parent.width
        height: copyButton.implicitHeight
        PillButton {
            id: copyButton
            objectName: "partyCopy"
            icon: "share"
            title: "Copy code"
            onActivated: copied.copy(WatchParty.code || "", "Party code")
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            PillButton {
                objectName: "partyLeave"
                icon: "back"
                title: WatchParty.isHost ? "End party" : "Leave party"
                onActivated: { WatchParty.leaveParty(); dialog.close() }
            }
            PillButton {
                objectName: "partyDone"
                primary: true
                title: "Done"
                autofocus: dialog.inParty
                onActivated: dialog.close()
            }
        }
    }

    CopiedNote {
        id: copied
        objectName: "partyCopied"
        parent: dialog.Window.window ? dialog.Window.window.contentItem : dialog
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        z: 1000
    }
}
