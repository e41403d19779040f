import QtQuick
import Vantrel

// A recently played game: its wide cover with the store, the title and the play time over it.
FocusSurface {
    id: card
    property var game: ({})
    width: 266
    height: 150
    radius: 12
    containerColor: VT.surface
    focusedContainerColor: VT.surface
    focusedScale: 1.05
    ringColor: "white"
    ringWidth: 3
    glow: false

    NetImage { anchors.fill: parent; url: card.game.wideArt || ""; decodeWidth: 300; cornerRadius: card.radius }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        gradient: Gradient {
            GradientStop { position: 0.6; color: "transparent" }
            GradientStop { position: 1.0; color: VT.black(0.88) }
        }
    }
    StoreBadge { anchors { left: parent.left; top: parent.top; margins: 8 } store: card.game.store || "" }
    Column {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 10 }
        spacing: 2
        VtText { width: parent.width; text: card.game.title || ""; style: T.bold(T.titleSmall); color: "white" }
        VtText {
            width: parent.width
            text: card.game.playtime || ""
            style: T.labelMedium
            color: card.active ? "white" : VT.white(0.75)
        }
    }
}
