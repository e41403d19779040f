import QtQuick
import Vantrel

// A large choice card of a settings page: an icon tile (or, for a picture card, the preview in
// an 8:7 frame above the texts), the title with a check mark when selected, and the about text.
// The selected card is marked by a border in the light accent and the accent's icon tile.
FocusSurface {
    id: card
    property string title
    property string about
    property string icon
    // A picture card shows `picture`; while it has none, the frame shows the icon instead.
    property bool pictureCard: false
    property string picture
    property bool selected: false
    property color accent: "#107C10"
    property color accentLight: "#6FD16F"

    radius: 14
    containerColor: VT.white(0.04)
    focusedContainerColor: VT.white(0.12)
    ringColor: VT.white(0.55)
    ringWidth: 1.5
    implicitHeight: pictureCard ? frame.height + pictureTexts.implicitHeight + 32
                                : Math.max(tile.height, choiceTexts.implicitHeight) + 32

    Rectangle {
        anchors.fill: parent; radius: card.radius; color: "transparent"
        border.width: card.selected ? 2 : 0
        border.color: card.accentLight
    }

    // A choice card: the tile, then the texts beside it.
    Rectangle {
        id: tile
        visible: !card.pictureCard
        x: 14; y: 16
        width: 40; height: 40; radius: 12
        color: card.selected ? card.accent : VT.white(0.08)
        VtIcon { anchors.centerIn: parent; name: card.icon || "check"; size: 20; color: "white" }
    }
    Column {
        id: choiceTexts
        visible: !card.pictureCard
        x: tile.x + tile.width + 14
        y: 16
        width: card.width - x - 44
        spacing: 2
        VtText { width: parent.width; text: card.title; textFormat: Text.PlainText; style: T.bold(T.bodyLarge); wrapMode: Text.WordWrap }
        VtText {
            objectName: "cardAbout"
            width: parent.width
            text: card.about
            textFormat: Text.PlainText
            style: T.bodySmall
            color: VT.textDim
            wrapMode: Text.WordWrap
        }
    }

    // A picture card: the preview, then the texts under it.
    Rectangle {
        id: frame
        visible: card.pictureCard
        x: 12; y: 12
        width: card.width - 24
        height: visible ? width * 7 / 8 : 0
        radius: 8
        color: VT.white(0.06)
        clip: true
        Image {
            id: preview
            objectName: "cardPicture"
            anchors.fill: parent
            source: card.picture
            fillMode: Image.PreserveAspectCrop
            smooth: false
            visible: status === Image.Ready
        }
        VtIcon {
            visible: !preview.visible
            anchors.centerIn: parent
            name: card.icon || "tv"
            size: 36
            color: VT.muted
        }
    }
    Column {
        id: pictureTexts
        visible: card.pictureCard
        x: 14
        y: frame.y + frame.height + 10
        width: card.width - 28
        spacing: 2
        VtText { width: parent.width - 28; text: card.title; textFormat: Text.PlainText; style: T.bold(T.bodyLarge); elide: Text.ElideRight }
        VtText {
            width: parent.width
            text: card.about
            textFormat: Text.PlainText
            style: T.bodySmall
            color: VT.textDim
            wrapMode: Text.WordWrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
    }

    VtIcon {
        visible: card.selected
        anchors { right: parent.right; rightMargin: 14 }
        y: card.pictureCard ? pictureTexts.y : 16
        name: "check"
        color: card.accentLight
    }
}
