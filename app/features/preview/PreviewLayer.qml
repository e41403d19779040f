import QtQuick
import Vantrel

// The overlay the hover preview draws in, over the pages; it never takes pointer input. The
// card sits where HoverPreview places it; the trailer's web view, once HoverPreview made it,
// lies over the card's picture and fades in (400 ms) while the trailer plays.
Item {
    id: layer
    objectName: "previewLayer"
    enabled: false

    Component.onCompleted: HoverPreview.layer = layer
    Component.onDestruction: if (HoverPreview.layer === layer) HoverPreview.layer = null

    readonly property var content: HoverPreview.card
    readonly property alias card: card

    PreviewCard {
        id: card
        objectName: "previewCard"
        visible: HoverPreview.shown
        content: layer.content
        x: layer.content.x !== undefined ? layer.content.x : 0
        y: layer.content.y !== undefined ? layer.content.y : 0
    }
    readonly property int entry: HoverPreview.entry
    onEntryChanged: card.appear()
    property real trailerLevel: HoverPreview.shown && HoverPreview.trailerShown !== "" ? 1 : 0
    Behavior on trailerLevel { NumberAnimation { duration: 400 } }

    Binding { target: HoverPreview.webView; property: "parent"; value: layer; when: HoverPreview.webView !== null }
    Binding { target: HoverPreview.webView; property: "x"; value: card.x; when: HoverPreview.webView !== null }
    Binding { target: HoverPreview.webView; property: "y"; value: card.y; when: HoverPreview.webView !== null }
    Binding { target: HoverPreview.webView; property: "width"; value: card.picture.width; when: HoverPreview.webView !== null }
    Binding { target: HoverPreview.webView; property: "height"; value: card.picture.height; when: HoverPreview.webView !== null }
    Binding { target: HoverPreview.webView; property: "z"; value: 1; when: HoverPreview.webView !== null }
    Binding {
        target: HoverPreview.webView
        property: "opacity"
        value: layer.trailerLevel * card.opacity
        when: HoverPreview.webView !== null
    }
}
