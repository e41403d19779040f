import QtQuick
import Vantrel

// The guide grid: the half-hour labels over one row per shown channel (only the rows in view
// are built, and each asks the guide for its programmes), and the line at the current time.
// Activating a programme that neither plays nor catches up hands its texts to programOpened.
FocusScope {
    id: grid
    objectName: "liveGuide"
    property LiveGuideModel guide
    readonly property alias rows: list
    signal programOpened(var texts)

    Binding { target: grid.guide; property: "timelineWidth"; value: Math.max(0, grid.width - 250) }

    Item {
        id: strip
        objectName: "liveTimeStrip"
        x: 250
        width: parent.width - 250
        height: 26
        readonly property var labels: grid.guide ? grid.guide.labels : []
        // By count: a moved window changes the eight labels' texts, not the labels.
        Repeater {
            model: strip.labels.length
            VtText {
                required property int index
                readonly property var entry: strip.labels[index] || ({})
                x: entry.x || 0
                y: 4
                text: entry.text || ""
                style: T.labelSmall
                color: VT.muted
            }
        }
    }

    VtListView {
        id: list
        objectName: "liveRows"
        anchors { left: parent.left; right: parent.right; top: strip.bottom; bottom: parent.bottom }
        clip: true
        focus: true
        model: grid.guide
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        delegate: LiveChannelRow {
            guide: grid.guide
            onProgramOpened: (texts) => grid.programOpened(texts)
        }
    }

    Rectangle {
        objectName: "liveNowLine"
        visible: grid.guide !== null && grid.guide.nowX >= 0
        x: (grid.guide ? grid.guide.nowX : 0) - 1
        y: list.y
        width: 2
        height: list.height
        color: VT.coral
        opacity: 0.8
    }
}
