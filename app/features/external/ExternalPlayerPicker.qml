import QtQuick
import Vantrel

// The outside-player picker: "Open in another player", then either the sentence for no player
// found or "It carries on from here." and one option per player (the first focused; choosing
// one closes the dialog with its id), and "Cancel" at the right. Player names are the programs'
// own file names: drawn as plain text. Shown by PlayerExternalControl.qml once the list is in.
VtDialog {
    id: dialog
    objectName: "externalPicker"
    property Item dialogHost: null
    property var players: []

    dialogWidth: 460
    padding: 22
    spacing: 10

    function close(result) { if (dialogHost) dialogHost.close(result) }

    VtText {
        text: "Open in another player"
        style: T.bold(T.titleLarge)
    }
    VtText {
        objectName: "externalNone"
        width: parent.width
        visible: dialog.players.length === 0
        text: "No VLC, mpv or MPC-HC was found on this PC. Install one, or pick any player program in Settings \u203A Player."
        style: T.bodyMedium
        color: VT.textDim
        wrapMode: Text.Wrap
    }
    VtText {
        visible: dialog.players.length > 0
        text: "It carries on from here."
        style: T.bodyMedium
        color: VT.textDim
    }
    Repeater {
        model: dialog.players
        DialogOption {
            objectName: "externalPlayer" + index
            width: parent ? parent.width : 0
            icon: "openNew"
            title: modelData.name
            subtitle: modelData.tracks === true ? "Keeps your progress" : "Doesn't report progress back"
            autofocus: index === 0
            onActivated: dialog.close(modelData.id)
        }
    }
    Item {
        width: parent.width
        height: cancel.height
        PillButton {
            id: cancel
            objectName: "externalCancel"
            anchors.right: parent.right
            title: "Cancel"
            icon: "close"
            autofocus: dialog.players.length === 0
            onActivated: dialog.close(null)
        }
    }
}
