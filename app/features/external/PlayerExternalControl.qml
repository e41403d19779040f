import QtQuick
import Vantrel

// The player's outside-player and download controls beside its screen: the overlay's slots and
// the O and D keys ask for them. The picker shows in the screen's dialogs once the list of
// players is in; the chosen id goes to PlayerExternal.
Item {
    id: root
    property PlaybackSession session: null
    property Item dialogs: null

    PlayerExternal {
        id: handoff
        session: root.session
        onPick: (players) => root.dialogs.show(picker, { players: players }, function(id) {
            handoff.picked(id === undefined ? null : id)
        })
    }
    Component { id: picker; ExternalPlayerPicker {} }

    Connections {
        target: root.session ? root.session.overlay : null
        function onExternalRequested() { handoff.begin() }
        function onDownloadRequested() { handoff.download() }
    }
}
