import QtQuick
import Vantrel

// Text in one of the T styles, coloured VT.text, with the style's line height.
Text {
    property font style: T.bodyMedium
    font: style
    color: VT.text
    lineHeightMode: Text.ProportionalHeight
    lineHeight: T.lineHeight(style)
    elide: Text.ElideRight
}
