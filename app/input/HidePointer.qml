import QtQuick
import Vantrel

// While a remote or pad drives the interface the mouse cursor is not drawn and nothing
// below shows hover; clicks still reach the controls.
MouseArea {
    anchors.fill: parent
    readonly property bool hiding: RemoteInput.remoteInUse || RemoteInput.padInUse
    enabled: hiding
    hoverEnabled: hiding
    acceptedButtons: Qt.NoButton
    cursorShape: hiding ? Qt.BlankCursor : Qt.ArrowCursor
}
