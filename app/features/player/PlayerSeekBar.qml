import QtQuick
import Vantrel

// The seek bar: the played and buffered parts, skip-segment marks, chapter ticks, the thumb and
// the time bubbles. A click seeks; a drag moves the thumb and seeks once at its end. It takes no
// keys of its own: the overlay's selection reaches it, and Left and Right on its slot step 10 s.
Item {
    id: bar
    property real positionMs: 0
    property real durationMs: 0
    property real bufferMs: 0
    property var chapterStarts: []
    property var segmentMarks: []
    property bool selected: false
    property var fmt: function(ms) { return "" }
    signal seek(real ms)

    property var dragFraction: null
    property var hoverFraction: null
    readonly property bool active: selected
    readonly property real durationWhole: Math.floor(durationMs)

    function fraction(ms) {
        if (durationWhole < 1) return 0
        return Math.max(0, Math.min(1, Math.floor(ms) / durationWhole))
    }
    function timeOf(f) { return Math.round(durationWhole * f) }
    readonly property real current: dragFraction !== null ? dragFraction : fraction(positionMs)

    height: 28

    Item {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4

        Rectangle { anchors.fill: parent; radius: 2; color: VT.white(0.22) }
        Rectangle { width: bar.fraction(bar.bufferMs) * parent.width; height: parent.height; radius: 2; color: VT.white(0.4) }
        Rectangle {
            width: bar.current * parent.width; height: parent.height; radius: 2
            gradient: BrandGradient { orientation: Gradient.Horizontal }
        }
        Repeater {
            model: bar.durationMs > 0 ? bar.segmentMarks : []
            Rectangle {
                required property var modelData
                x: bar.fraction(modelData.startMs) * track.width
                width: Math.min(track.width, Math.max(2, (bar.fraction(modelData.endMs) - bar.fraction(modelData.startMs)) * track.width))
                y: -2; height: track.height + 4; radius: 2
                color: VT.white(0.55)
            }
        }
        Repeater {
            model: bar.durationMs > 0 ? bar.chapterStarts.slice(1) : []
            Rectangle {
                required property var modelData
                width: 2; height: track.height + 6; y: -3
                x: bar.fraction(modelData) * track.width - 1
                color: "white"
            }
        }
        Rectangle {
            id: thumb
            width: bar.active ? 18 : 12; height: width; radius: width / 2
            color: "white"
            x: bar.current * track.width - width / 2
            anchors.verticalCenter: parent.verticalCenter
            border.color: bar.active ? VT.coral : "transparent"
            border.width: bar.active ? 3 : 0
            Behavior on width { NumberAnimation { duration: 120 } }
        }
    }

    component Bubble: Rectangle {
        property real centre: 0
        property real span: 0
        property string text
        width: label.implicitWidth + 16; height: 24; radius: 12
        color: VT.black(0.8)
        y: -30
        x: Math.max(0, Math.min(span - width, centre - width / 2))
        Text { id: label; anchors.centerIn: parent; text: parent.text; color: "white"; font: T.bold(T.labelMedium); textFormat: Text.PlainText }
    }
    Bubble {
        objectName: "thumbBubble"
        visible: bar.active && bar.durationMs > 0
        span: bar.width
        centre: bar.current * bar.width
        text: bar.fmt(bar.positionMs)
    }
    Bubble {
        visible: bar.hoverFraction !== null && bar.durationMs > 0
        span: bar.width
        centre: (bar.hoverFraction || 0) * bar.width
        text: bar.fmt(bar.timeOf(bar.hoverFraction || 0))
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        property bool dragging: false
        property real pressX: 0
        function at(x) { return Math.max(0, Math.min(1, x / bar.width)) }
        onPositionChanged: (m) => {
            bar.hoverFraction = at(m.x)
            if (pressed && (dragging || Math.abs(m.x - pressX) > 4)) {
                dragging = true
                bar.dragFraction = at(m.x)
            }
        }
        onExited: bar.hoverFraction = null
        onPressed: (m) => { pressX = m.x; dragging = false }
        onReleased: (m) => {
            if (dragging && bar.dragFraction !== null) bar.seek(bar.timeOf(bar.dragFraction))
            else bar.seek(bar.timeOf(at(m.x)))
            dragging = false
            bar.dragFraction = null
        }
    }
}
