import QtQuick
import Vantrel

// The retro home's and library's backdrop: a near-black base and, with a game, its snapshot
// covering the screen, soft and dimmed, under two shades of the base. The softness comes from
// decoding the picture small and drawing it large, which costs nothing per frame.
Item {
    id: root
    property var game: ({})
    // A veil over the whole (the library's), folded into the base when there is no picture.
    property real veil: 0
    readonly property color base: "#0B0D0B"
    readonly property bool hasPicture: !!(root.game && (root.game.snap || root.game.titleScreen))

    // Without a picture the shades would be the base over itself, and the base is within a shade
    // of the window's own background: nothing is drawn, which spares a software renderer four
    // full-screen layers a frame.
    Rectangle { anchors.fill: parent; visible: root.hasPicture; color: root.base }
    NetImage {
        anchors.fill: parent
        visible: root.hasPicture
        url: (root.game && root.game.snap) || ""
        fallback: (root.game && root.game.titleScreen) || ""
        decodeWidth: 48
        opacity: 0.55
        fade: true
    }
    Rectangle {
        anchors.fill: parent
        visible: root.hasPicture
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.043, 0.051, 0.043, 0.6) }
            GradientStop { position: 0.3; color: Qt.rgba(0.043, 0.051, 0.043, 0.2) }
            GradientStop { position: 0.62; color: Qt.rgba(0.043, 0.051, 0.043, 0.9) }
            GradientStop { position: 1; color: Qt.rgba(0.043, 0.051, 0.043, 1) }
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: root.hasPicture
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0.043, 0.051, 0.043, 0.7) }
            GradientStop { position: 0.6; color: Qt.rgba(0.043, 0.051, 0.043, 0) }
        }
    }
    Rectangle { anchors.fill: parent; visible: root.hasPicture && root.veil > 0; color: Qt.rgba(0, 0, 0, root.veil) }
}
