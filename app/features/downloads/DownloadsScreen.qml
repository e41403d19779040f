import QtQuick
import Vantrel

// The downloads page: Back and Change folder, the summary line, then one row a download in
// one scrolling list. The texts and rules are DownloadsModel's.
FocusScope {
    id: screen
    // The page layer that loaded this screen holds the route.
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : null
    readonly property alias model: downloads
    readonly property alias list: list

    DownloadsModel { id: downloads }
    Component.onCompleted: downloads.start()

    Rectangle { anchors.fill: parent; color: VT.bg }

    VtListView {
        id: list
        objectName: "downloadList"
        anchors { fill: parent; leftMargin: 56; rightMargin: 56 }
        clip: true
        focus: true
        spacing: 10
        cacheBuffer: 400
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: downloads.rows

        header: Column {
            width: list.width
            spacing: 12
            topPadding: 32
            bottomPadding: 18
            Item {
                width: parent.width
                height: back.height
                PillButton {
                    id: back
                    objectName: "backButton"
                    title: "Back"
                    icon: "back"
                    autofocus: true
                    onActivated: Nav.pop()
                }
                PillButton {
                    objectName: "changeFolder"
                    anchors.right: parent.right
                    title: "Change folder"
                    icon: "folderOpen"
                    onActivated: downloads.chooseFolder()
                }
            }
            Eyebrow { text: "Library"; color: VT.amber }
            VtText { text: "Downloads"; style: T.bold(T.headlineMedium) }
            VtText {
                objectName: "summary"
                visible: text !== ""
                width: parent.width
                text: downloads.summary
                textFormat: Text.PlainText
                style: T.labelLarge
                color: VT.textDim
            }
            VtText {
                objectName: "emptyText"
                visible: downloads.empty
                width: Math.min(parent.width, 720)
                topPadding: 12
                text: "Nothing downloaded yet. In the source list, or while watching, the download button saves a video to this PC so it plays without the internet."
                style: T.bodyLarge
                color: VT.textDim
                wrapMode: Text.WordWrap
            }
        }

        delegate: DownloadRow {
            required property int index
            required property string key
            required property var entry
            width: list.width
            info: entry
            onAct: (action) => downloads.act(key, action)
        }
        footer: Item { width: 1; height: 40 }
    }
}
