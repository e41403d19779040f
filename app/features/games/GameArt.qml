import QtQuick
import Vantrel

// A game's picture over the gradient of its system's colours: the box art (or, with snapshot,
// the in-game snapshot) falling back to the title screen; until one shows, the title in the
// corner (not with snapshot, nor while the holder shows the title itself: showTitle false).
// Pixelated pictures are drawn without smoothing.
Item {
    id: root
    property var game: ({})
    property int fit: Image.PreserveAspectCrop
    property bool pixelated: false
    property bool snapshot: false
    property real radius: 0
    property bool showTitle: true

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: root.game.colorA || "#4A2A7A" }
            GradientStop { position: 1; color: root.game.colorB || "#2A1A40" }
        }
    }
    VtText {
        visible: root.showTitle && !root.snapshot && root.status !== Image.Ready
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 10 }
        text: root.game.title || ""
        style: T.bold(T.titleSmall)
        color: "white"
        wrapMode: Text.WordWrap
        maximumLineCount: 4
        elide: Text.ElideRight
    }
    // Made only for a game that has a picture to show (most tiles of a new library have none).
    readonly property string url: (root.snapshot ? root.game.snap : root.game.boxart) || ""
    readonly property string fallback: root.game.titleScreen || ""
    readonly property int status: picture.item ? picture.item.status : Image.Null
    Loader {
        id: picture
        anchors.fill: parent
        active: root.url !== "" || root.fallback !== ""
        sourceComponent: NetImage {
            url: root.url
            fallback: root.fallback
            fit: root.fit
            smooth: !root.pixelated
            cornerRadius: root.radius
            decodeWidth: root.width
        }
    }
}
