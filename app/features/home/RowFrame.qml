import QtQuick
import Vantrel

// One sideways row of a browse screen: a header and a band of cards in one focus group, so
// the arrows move along the row before they leave it. Paging arrows show only while the
// mouse is over the band and never take the focus.
FocusScope {
    id: root

    property string title
    property string tag               // small capitals after the title
    property alias model: list.model
    property alias delegate: list.delegate
    property real rowHeight: 240
    property real cardSpacing: 18
    property real sidePadding: 56
    readonly property alias list: list

    implicitHeight: header.height + 12 + rowHeight

    function page(delta) {
        var largest = Math.max(0, list.contentWidth - list.width + list.originX)
        var target = Math.max(list.originX, Math.min(largest, list.contentX + delta))
        if (target === list.contentX) return
        slide.stop()
        slide.to = target
        slide.start()
    }

    Row {
        id: header
        x: root.sidePadding
        spacing: 12
        SectionTitle { text: root.title }
        VtText {
            visible: root.tag !== ""
            anchors.baseline: parent.children[0].baseline
            text: root.tag.toUpperCase()
            style: T.bold(T.labelSmall)
            color: VT.muted
        }
    }

    Item {
        id: band
        anchors { top: header.bottom; topMargin: 12; left: parent.left; right: parent.right }
        height: root.rowHeight

        VtListView {
            id: list
            // The focused card stays inside the band, clear of the side padding.
            property real keepInViewMargin: root.sidePadding
            anchors.fill: parent
            orientation: ListView.Horizontal
            spacing: root.cardSpacing
            leftMargin: root.sidePadding
            rightMargin: root.sidePadding
            cacheBuffer: 480
            boundsBehavior: Flickable.StopAtBounds
            focus: true
            reuseItems: true
        }

        HoverHandler { id: hover }

        NumberAnimation { id: slide; target: list; property: "contentX"; duration: 420; easing.type: Easing.OutCubic }

        Repeater {
            model: [-1, 1]
            delegate: Rectangle {
                required property int modelData
                x: modelData < 0 ? 12 : band.width - width - 12
                y: (band.height - height) / 2 - 20
                width: 40; height: 40; radius: 20
                color: VT.black(0.55)
                opacity: hover.hovered ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 160 } }
                VtIcon {
                    anchors.centerIn: parent
                    name: "back"
                    rotation: parent.modelData < 0 ? 0 : 180
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.page(parent.modelData * 0.8 * list.width)
                }
            }
        }
    }
}
