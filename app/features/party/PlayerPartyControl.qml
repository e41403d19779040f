import QtQuick
import Vantrel

// The player's watch party beside its screen: the party slot and T open the party dialog in the
// screen's dialogs, or dock the chat at the right edge over the full height; the chat's close
// control and Back give the focus back to the screen.
Item {
    id: root
    property PlaybackSession session: null
    property Item dialogs: null
    // The screen's own focus node, which takes the focus back when the chat closes.
    property Item focusNode: null
    // The player's route, which a party starts with.
    property QtObject route: null
    anchors.fill: parent

    PlayerParty { id: party; session: root.session }
    Component { id: partyDialog; PartyDialog {} }

    function openParty() {
        if (!party.openParty()) return
        root.dialogs.show(partyDialog, { route: root.route, position: session.positionMs, playing: session.playing },
                          function() { party.dialogClosed() })
    }
    function closeChat() {
        party.closeChat()
        if (root.focusNode) root.focusNode.forceActiveFocus()
    }

    Connections {
        target: root.session ? root.session.overlay : null
        function onPartyRequested() { root.openParty() }
        function onChatCloseRequested() { root.closeChat() }
    }

    Loader {
        objectName: "partyChatLayer"
        active: party.chatOpen
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: item ? item.width : 0
        focus: active
        sourceComponent: PartyChat {
            height: parent ? parent.height : 0
            onClose: root.closeChat()
        }
    }
}
