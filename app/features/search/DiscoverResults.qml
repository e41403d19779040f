import QtQuick
import Vantrel

// The grid of a discover feed, with its placeholder, failure and empty states. Scrolling near
// the end loads the next page.
FocusScope {
    id: root
    property var feed
    property var filters
    readonly property alias grid: grid

    PosterGrid {
        id: grid
        objectName: "feedGrid"
        anchors.fill: parent
        visible: root.feed.state === "grid"
        focus: visible
        model: root.feed.items
        onContentYChanged: report()
        onContentHeightChanged: report()
        onHeightChanged: report()
        onVisibleChanged: report()
        function report() {
            var largest = Math.max(0, contentHeight - height)
            root.feed.setGrid(visible, largest)
            if (visible && largest > 0) root.feed.scrolled(contentY - originY, largest)
        }
        Connections { target: root.feed; function onToTop() { grid.positionViewAtBeginning() } }
    }
    ShimmerGrid {
        anchors.fill: parent
        visible: root.feed.state === "placeholder"
    }
    Column {
        visible: root.feed.state === "error" || root.feed.state === "empty"
        y: 40
        width: parent.width
        spacing: 16
        VtText {
            width: parent.width
            text: root.feed.state === "error" ? root.feed.error : "No titles match these filters."
            style: T.bodyLarge
            color: VT.textDim
            wrapMode: Text.WordWrap
        }
        PillButton {
            focus: parent.visible
            title: root.feed.state === "error" ? "Try again" : "Clear filters"
            onActivated: root.feed.state === "error" ? root.feed.load() : root.filters.clear()
        }
    }
}
