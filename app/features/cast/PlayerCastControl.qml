import QtQuick
import Vantrel

// The player's cast control beside its screen: the overlay's cast slot asks for it, the picker
// shows in the screen's dialogs, and the chosen receiver goes to PlayerCast.
Item {
    id: root
    property PlaybackSession session: null
    property Item dialogs: null

    PlayerCast { id: cast; session: root.session }
    Component { id: picker; CastDevicePicker {} }

    Connections {
        target: root.session ? root.session.overlay : null
        function onCastRequested() {
            if (!cast.begin()) return
            root.dialogs.show(picker, {}, function(device) { cast.picked(device === undefined ? null : device) })
        }
    }
}
