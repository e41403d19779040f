import QtQuick
import Vantrel

// Text in one of the T styles, coloured VT.text, with the style's line height. Drawn as plain
// text: most of what the screens show comes from add-ons and services, and as rich text a name
// holding <img src=…> would make the interface fetch that address. A component that shows a
// styled string of its own sets textFormat itself.
Text {
    property font style: T.bodyMedium
    // Whether the text is drawn at its own size only (never scaled): it is then drawn by the
    // system's rasteriser, whose glyphs a software renderer draws several times faster than the
    // scalable ones; scaled, such glyphs would look pixelated.
    property bool unscaled: false
    renderType: unscaled ? Text.NativeRendering : Text.QtRendering
    font: style
    textFormat: Text.PlainText
    color: VT.text
    lineHeightMode: Text.ProportionalHeight
    lineHeight: T.lineHeight(style)
    elide: Text.ElideRight
}
