import QtQuick
import Vantrel

// A soft drop shadow below a rounded box (black, blurred about 24 px, 8 px down), drawn as
// stacked translucent rings so it needs no shader and renders on every scene graph backend.
Item {
    id: root
    property real radius: 0
    property real blur: 24
    property real spread: 2
    property real offsetY: 8
    property real strength: 0.6
    readonly property int steps: 6
    Repeater {
        model: root.steps
        Rectangle {
            readonly property real grow: root.spread + root.blur * (index + 1) / root.steps / 2
            x: -grow
            y: -grow + root.offsetY
            width: root.width + 2 * grow
            height: root.height + 2 * grow
            radius: root.radius + grow
            color: VT.black(root.strength / root.steps * 0.9)
        }
    }
}
