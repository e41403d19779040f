import QtQuick
import Vantrel

// The PC games install queue: Back and Clear list, the heading, then the Downloading, Queued
// and Completed groups, one row a job, in one list that scrolls. The rules are
// PcDownloadsModel's.
FocusScope {
    id: screen
    objectName: "pcDownloadsScreen"
    readonly property alias model: queue
    readonly property alias list: list

    readonly property alias dialogs: host

    // Cancel on a started job asks first; the answer goes for that job, whatever the queue
    // shows by then.
    PcDownloadsModel {
        id: queue
        onCancelRequested: (store, id, title, body, keep, confirm) =>
            host.show(questionDialog, { title: title, body: body, cancelTitle: keep, confirmTitle: confirm },
                      function(yes) { if (yes === true) queue.cancel(store, id) })
    }

    Rectangle { anchors.fill: parent; color: VT.bg }

    VtListView {
        id: list
        objectName: "pcQueue"
        anchors { fill: parent; leftMargin: 56; rightMargin: 56 }
        focus: !host.open
        clip: true
        spacing: 10
        cacheBuffer: 400
        boundsBehavior: Flickable.StopAtBounds
        model: queue.rows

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
                    objectName: "pcQueueBack"
                    title: "Back"
                    icon: "back"
                    autofocus: queue.empty
                    onActivated: Nav.pop()
                }
                PillButton {
                    objectName: "pcClearList"
                    visible: queue.canClear
                    anchors.right: parent.right
                    title: "Clear list"
                    icon: "delete"
                    onActivated: queue.clearAll()
                }
            }
            Eyebrow { text: "PC Games"; color: VT.amber }
            VtText { text: "Downloads"; style: T.bold(T.displaySmall) }
            VtText {
                objectName: "pcNothing"
                visible: queue.empty
                text: "Nothing to download"
                style: T.bodyLarge
                color: VT.textDim
            }
        }

        delegate: Loader {
            id: row
            required property string key
            required property var entry
            width: list.width
            sourceComponent: entry.kind === "heading" ? heading : item
            Component {
                id: heading
                VtText { topPadding: 10; text: row.entry.title; style: T.semi(T.titleMedium) }
            }
            Component {
                id: item
                PcDownloadItem {
                    objectName: "pcJob_" + row.key
                    width: row.width
                    job: row.entry
                    onAct: (key) => queue.act(row.entry.store, row.entry.id, key)
                    onOpenGame: queue.openGame(row.entry.store, row.entry.id)
                }
            }
        }
        // Room at the end for the pad's hints, so they never lie over the last row.
        footer: Item { width: 1; height: 110 }
    }

    Component { id: questionDialog; PcMessageDialog {} }

    VtDialogHost {
        id: host
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }
}
