import QtQuick
import Vantrel

// A picture that can be blurred, clipped to its own bounds. The blur decodes the picture at a
// sixteenth of its width and lets smooth scaling spread it, which every scene graph backend
// draws (the software one has no shader effects).
Item {
    id: root
    property string url
    property string fallback
    property bool blurred: false
    property real decodeWidth: width
    clip: true
    NetImage {
        anchors.fill: parent
        url: root.url
        fallback: root.fallback
        decodeWidth: root.blurred ? Math.max(4, root.decodeWidth / Spoilers.blur) : root.decodeWidth
        smooth: true
    }
}
