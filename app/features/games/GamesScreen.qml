import QtQuick
import Vantrel

// The screen of a games route: the retro library, or the PC games for "windows".
FocusScope {
    id: screen
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : Nav.top
    readonly property string section: route && route.section !== undefined ? route.section : "retro"

    Loader {
        id: body
        objectName: "gamesBody"
        anchors.fill: parent
        focus: true
        sourceComponent: screen.section === "windows" ? pcPage : retroPage
    }
    Component { id: pcPage; PcGamesScreen {} }
    Component { id: retroPage; RetroScreen { route: screen.route } }
}
