import QtQuick
import Vantrel

// The anime tab: the discover bar over thirteen rows, or over the feed once a filter is set
// or the kind is Anime Movies.
FocusScope {
    id: screen
    readonly property alias model: anime
    readonly property alias list: rows

    AnimeModel {
        id: anime
    }
    Component.onCompleted: anime.start()
    CouchKeys.back.onActivated: CouchKeys.back.accepted = anime.onBack()

    Connections {
        target: Shell
        function onMenuVisitsChanged() {
            if (rows.visible && rows.contentY > rows.originY) { toTop.to = rows.originY; toTop.restart() }
        }
    }
    NumberAnimation { id: toTop; target: rows; property: "contentY"; duration: 320; easing.type: Easing.OutCubic }

    DiscoverFilterBar {
        id: bar
        x: 56; y: 24
        width: parent.width - 112
        filters: anime.filters
        bar: anime.bar
        focus: true
    }

    Item {
        anchors { top: bar.bottom; topMargin: 20; left: parent.left; right: parent.right; bottom: parent.bottom }

        DiscoverResults {
            anchors { fill: parent; leftMargin: 56; rightMargin: 56 }
            visible: anime.showFeed
            feed: anime.feed
            filters: anime.filters
        }
        Column {
            visible: !anime.showFeed && anime.error !== ""
            x: 56
            spacing: 16
            VtText { text: anime.error; style: T.bodyLarge; color: VT.textDim }
            PillButton { title: "Try again"; onActivated: anime.loadRows() }
        }
        VtListView {
            id: rows
            anchors.fill: parent
            visible: !anime.showFeed && anime.error === ""
            clip: true
            spacing: 28
            cacheBuffer: 720
            model: anime.rows
            boundsBehavior: Flickable.StopAtBounds
            delegate: FocusScope {
                id: slot
                required property var entry
                required property var rowModel
                width: rows.width
                height: row.height
                PosterRow {
                    id: row
                    focus: true
                    width: parent.width
                    title: slot.entry.title
                    loading: slot.entry.loading
                    model: slot.rowModel
                }
            }
        }
    }
}
