import QtQuick
import Vantrel

// Remote input's layers over the whole page stack: the notice, the pad hints, the pointer
// hider and the update prompt, and the dialogs input opens (the on-screen keyboard and the
// profile menu), each known to the shell as a popup so that back closes it.
Item {
    id: layers
    anchors.fill: parent

    RemoteNotice {}
    PadHints {}
    UpdatePrompt {}

    VtDialogHost {
        id: dialogs
        // Back reaches an open dialog through the shell's popups.
        readonly property QtObject popup: QtObject {
            function close() { dialogs.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
    }
    // The phone companion's pairing code.
    CompanionPairing { host: dialogs }

    Component { id: keyboard; TextKeyboard {} }
    Component { id: profileMenu; ProfileMenu {} }
    Component { id: joinParty; JoinPartyDialog {} }

    Connections {
        target: InputDialogs
        function onKeyboardRequested(box) {
            const shown = dialogs.show(keyboard, { box: box }, function() { if (shown) shown.restoreFocus() })
        }
        function onJoinPartyRequested() { dialogs.show(joinParty, {}) }
    }
    Connections {
        target: Shell
        function onProfileMenuRequested() { dialogs.show(profileMenu, {}) }
    }

    HidePointer {}
}
