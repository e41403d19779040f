import QtQuick
import Vantrel

// A game of the library grid: its box art, dimmed while it is neither installed nor on its way,
// the store, the installed or update badge, "Playing", the job's strip, and the title below.
FocusSurface {
    id: card
    property var game: ({})
    radius: 10
    containerColor: VT.surface
    focusedContainerColor: VT.surface
    focusedScale: 1.06
    ringColor: "white"
    ringWidth: 3
    // The ring and the zoom show the focus; a glow on every card of a large grid costs a
    // software renderer more than the rest of the card.
    glow: false
    clipContent: false

    Item {
        id: picture
        width: card.width
        height: card.height - title.height - 8
        clip: true
        NetImage { id: art; anchors.fill: parent; url: card.game.art || ""; decodeWidth: 180; cornerRadius: card.radius }
        // No box art (offline, or a store that gives none): the name inside the card.
        VtText {
            objectName: "pcCardName"
            visible: art.status !== Image.Ready
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
            text: card.game.title || ""
            style: T.bold(T.titleMedium)
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 4
        }
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            visible: !!card.game.dimmed
            color: VT.black(card.active ? 0.10 : 0.35)
        }
        StoreBadge { anchors { left: parent.left; top: parent.top; margins: 6 } store: card.game.store || "" }
        Rectangle {
            objectName: "installedBadge"
            visible: !!card.game.installed
            anchors { right: parent.right; top: parent.top; margins: 6 }
            width: 22; height: 22; radius: 11
            color: card.game.updateAvailable ? VT.amber : "#4ADE80"
            VtIcon { anchors.centerIn: parent; name: card.game.updateAvailable ? "arrowUp" : "check"; size: 13; color: "black" }
        }
        Rectangle {
            visible: !!card.game.playing
            anchors { left: parent.left; bottom: parent.bottom; margins: 6 }
            anchors.bottomMargin: card.game.hasJob ? 40 : 6
            width: playing.implicitWidth + 10; height: playing.implicitHeight + 4; radius: 4
            color: "#4ADE80"
            VtText { id: playing; anchors.centerIn: parent; text: "Playing"; style: T.bold(T.labelSmall); color: "black" }
        }
        Rectangle {
            visible: !!card.game.hasJob
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 34
            color: VT.black(0.7)
            Column {
                anchors { fill: parent; margins: 6 }
                spacing: 4
                VtText {
                    objectName: "jobLine"
                    width: parent.width
                    text: card.game.jobLine || ""
                    style: T.bold(T.labelSmall)
                    color: "white"
                }
                ProgressLine { width: parent.width; height: 3; value: card.game.jobShare || 0 }
            }
        }
    }
    VtText {
        id: title
        objectName: "pcCardTitle"
        // Inset from the ring, which is drawn on the card's edge.
        anchors { top: picture.bottom; topMargin: 8; left: parent.left; right: parent.right; leftMargin: 6; rightMargin: 6 }
        text: card.game.title || ""
        style: T.semi(T.labelLarge)
        color: card.active ? VT.text : VT.textDim
        wrapMode: Text.Wrap
        maximumLineCount: 2
        // Two whole lines: a line is the font's height times the style's line height.
        height: Math.ceil(metrics.height * T.lineHeight(style)) * 2 + 4
        FontMetrics { id: metrics; font: title.font }
    }
}
