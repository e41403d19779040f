import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// The integrated player's screen for a route without an outside player: the picture on black
// and, over it, the loading layer (a spinner with the status or the torrent line). The session
// holds every decision; this view only draws it.
Item {
    id: screen

    // The page's route when the shell's page stack loads this screen.
    property QtObject route: parent && parent.parent ? parent.parent.route : null
    property PlayerSession session: route && route.external === "" ? Players.open(route, screen) : null

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    PlayerSurface {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        source: screen.session ? screen.session.player : null
    }

    Column {
        objectName: "loading"
        anchors.centerIn: parent
        spacing: 18
        visible: screen.session !== null && screen.session.loadingShown

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            width: 64
            height: 64
        }

        VtText {
            objectName: "loadingText"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text.length > 0
            text: screen.session ? screen.session.loadingText : ""
            color: "white"
            style: T.bodyLarge
        }
    }
}
