import QtQuick
import QtQuick.Shapes
import Vantrel

// A loading placeholder with a faint diagonal band sweeping across every 1.4 s, for a bounded
// time only: drawn in software, a sweep that never ends costs whole cores on a screen that
// waits on an add-on that never answers. Then the placeholder rests.
Item {
    id: root
    property real radius: 10
    property real phase // 0 to 1 across one sweep, driven by the animation below
    readonly property real t: 3 * phase - 1
    implicitWidth: 124
    implicitHeight: 186

    readonly property int sweeps: 8
    NumberAnimation on phase { from: 0; to: 1; duration: 1400; loops: root.sweeps; running: root.visible }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: root.t * root.width
                y1: 0
                x2: (root.t + 0.6) * root.width
                y2: root.height
                GradientStop { position: 0; color: VT.surface }
                GradientStop { position: 0.5; color: VT.over(VT.white(0.06), VT.surface) }
                GradientStop { position: 1; color: VT.surface }
            }
            PathSvg {
                readonly property real w: root.width
                readonly property real h: root.height
                readonly property real r: Math.min(root.radius, w / 2, h / 2)
                path: "M " + r + " 0 H " + (w - r) + " A " + r + " " + r + " 0 0 1 " + w + " " + r
                      + " V " + (h - r) + " A " + r + " " + r + " 0 0 1 " + (w - r) + " " + h
                      + " H " + r + " A " + r + " " + r + " 0 0 1 0 " + (h - r)
                      + " V " + r + " A " + r + " " + r + " 0 0 1 " + r + " 0 Z"
            }
        }
    }
}
