import QtQuick
import Vantrel

// The couch's folder picker over the whole window (vt::controls::pickFolder opens it): the
// caller's title, the folder shown, and its rows (FolderList): the confirm row, "Up one level"
// and the folders. Up and Down move, OK enters a folder or confirms, Back goes back the way the
// user came and at the start closes it unanswered. It is modal: the focus stays in it, its
// model's remote table takes every command but the moves and OK, and the shell knows it as a
// pop-up (which Home or a tab closes unanswered). It answers accepted() with selectedFolder, or
// rejected(); accept() and reject() answer the same way.
FocusScope {
    id: picker
    property string title
    property alias acceptLabel: folders.acceptLabel
    property alias startFolder: folders.startFolder
    property alias currentFolder: folders.currentFolder
    property url selectedFolder
    readonly property alias model: folders
    readonly property bool modalLayer: true
    property bool focusBoundary: true

    signal accepted()
    signal rejected()

    function accept() {
        if (selectedFolder.toString() === "") selectedFolder = currentFolder
        accepted()
    }
    function reject() { rejected() }
    function close() { reject() }

    anchors.fill: parent
    z: 2000
    focus: true

    FolderList {
        id: folders
        onChosen: (folder) => { picker.selectedFolder = folder; picker.accepted() }
        onLeft: picker.reject()
        onFolderChanged: picker.focusListed()
    }
    CouchKeys.remote.target: folders
    Component.onCompleted: {
        Shell.addPopup(picker)
        focusListed()
    }
    Component.onDestruction: Shell.removePopup(picker)

    // The row the listing names takes the focus once the list has made it.
    function focusListed() {
        Qt.callLater(function() {
            list.forceLayout()
            list.positionViewAtIndex(folders.focusRow, ListView.Contain)
            var row = list.itemAtIndex(folders.focusRow)
            if (row) row.forceActiveFocus()
        })
    }

    Rectangle {
        anchors.fill: parent
        color: VT.black(0.6)
        MouseArea { anchors.fill: parent }
    }
    VtDialog {
        id: card
        anchors.centerIn: parent
        dialogWidth: Math.min(760, picker.width - 80)
        spacing: 14

        VtText {
            width: parent.width
            text: picker.title
            style: T.bold(T.headlineSmall)
            elide: Text.ElideRight
        }
        VtText {
            objectName: "folderPickerPath"
            width: parent.width
            text: folders.folder
            style: T.bodyMedium
            color: VT.textDim
            elide: Text.ElideMiddle
        }
        VtListView {
            id: list
            objectName: "folderPickerList"
            width: parent.width
            height: Math.min(count, 6) * 72 - 8
            spacing: 8
            clip: true
            model: folders
            delegate: DialogOption {
                id: row
                required property var model
                required property int index
                objectName: row.model.kind + ":" + row.model.title
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: 64
                icon: row.model.icon
                title: row.model.title
                subtitle: row.model.subtitle
                highlighted: row.model.kind === "use"
                onActivated: folders.activate(row.index)
            }
        }
        VtText {
            objectName: "folderPickerNote"
            width: parent.width
            visible: text !== ""
            text: folders.note
            style: T.bodySmall
            color: VT.muted
        }
    }
}
