import QtQuick
import Qt5Compat.GraphicalEffects
import Vantrel

// The retro home's and library's backdrop: a near-black base and, with a game, its snapshot
// covering the screen, blurred and dimmed, under two shades of the base. The blur runs on a
// quarter-size copy that is drawn four times larger, and its result is cached, so it is paid once
// a picture rather than once a frame. The software scene graph draws no shader effects: there the
// picture, decoded small, is drawn large, which softens it nearly as much.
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
    readonly property bool shaders: GraphicsInfo.api !== GraphicsInfo.Software
    Item {
        id: small
        width: root.width / 4
        height: root.height / 4
        scale: 4
        transformOrigin: Item.TopLeft
        visible: root.hasPicture
        opacity: 0.55
        NetImage {
            id: picture
            anchors.fill: parent
            url: (root.game && root.game.snap) || ""
            fallback: (root.game && root.game.titleScreen) || ""
            decodeWidth: root.shaders ? root.width / 4 : 48
            fade: true
        }
        FastBlur {
            anchors.fill: parent
            visible: root.shaders
            source: picture
            radius: 16
            cached: true
        }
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
