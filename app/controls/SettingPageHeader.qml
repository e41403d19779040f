import QtQuick
import Vantrel

// A settings page's header: a tile filled with the colour pair as a diagonal gradient holding
// the icon, and beside it the title over the subtitle. It grows with its texts, so a subtitle of
// two or three lines never pushes the title out of the page.
Item {
    id: header
    property string title
    property string subtitle
    property string icon
    property color colorA: "#107C10"
    property color colorB: "#0B5A0B"
    implicitHeight: Math.max(tile.height, texts.implicitHeight) + 8
    height: implicitHeight

    Rectangle {
        id: tile
        y: 4
        width: 56; height: 56; radius: 14
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: header.colorA }
            GradientStop { position: 1; color: header.colorB }
        }
        VtIcon { anchors.centerIn: parent; name: header.icon || "remote"; size: 28; color: "white" }
    }
    Column {
        id: texts
        x: tile.width + 16
        y: 4
        width: header.width - x
        spacing: 2
        VtText {
            objectName: "pageTitle"
            width: parent.width
            text: header.title
            textFormat: Text.PlainText
            style: T.bold(T.headlineSmall)
            wrapMode: Text.WordWrap
        }
        VtText {
            objectName: "pageSubtitle"
            visible: text !== ""
            width: parent.width
            text: header.subtitle
            textFormat: Text.PlainText
            style: T.bodyMedium
            color: VT.textDim
            wrapMode: Text.WordWrap
        }
    }
}
