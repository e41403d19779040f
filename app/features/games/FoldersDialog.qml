import QtQuick
import Vantrel

// The ROM folders: each with Remove, then Add folder and Scan again, following the library's
// state while a scan runs.
VtDialog {
    id: dialog
    objectName: "foldersDialog"
    property var dialogHost
    dialogWidth: 640

    FoldersModel { id: folders }

    VtText { text: "ROM folders"; style: T.bold(T.headlineSmall) }
    VtText { objectName: "foldersStatus"; text: folders.status; style: T.bodyMedium; color: VT.textDim }
    Repeater {
        model: folders.folders
        Item {
            id: line
            required property string modelData
            required property int index
            readonly property bool gone: folders.missing.indexOf(modelData) >= 0
            width: parent ? parent.width : 0
            height: Math.max(44, place.implicitHeight + 8)
            VtIcon { anchors.verticalCenter: parent.verticalCenter; name: line.gone ? "info" : "folder"; size: 20; color: line.gone ? VT.coral : VT.amber }
            Column {
                id: place
                x: 32
                width: parent.width - 32 - remove.width - 12
                anchors.verticalCenter: parent.verticalCenter
                VtText {
                    width: parent.width
                    text: line.modelData
                    style: T.bodyMedium
                    elide: Text.ElideMiddle
                }
                VtText {
                    objectName: "folderMissing" + line.index
                    visible: line.gone
                    width: parent.width
                    text: "This folder isn't there. Plug in its drive, or remove it and add it again."
                    style: T.bodySmall
                    color: VT.coral
                    wrapMode: Text.WordWrap
                }
            }
            PillButton {
                id: remove
                objectName: "folderRemove" + line.index
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                title: "Remove"
                icon: "close"
                onActivated: folders.remove(line.modelData)
            }
        }
    }
    Row {
        spacing: 12
        PillButton {
            objectName: "foldersAdd"
            primary: true
            autofocus: true
            title: "Add folder"
            icon: "folderOpen"
            onActivated: folders.addFolder()
        }
        PillButton {
            objectName: "foldersScan"
            enabled: !folders.scanning
            title: folders.scanning ? "Scanning…" : "Scan again"
            icon: "refresh"
            onActivated: folders.scan()
        }
    }
    VtText {
        width: parent.width
        text: "Adding a folder makes a folder inside it for each system (Super Nintendo (SNES), PlayStation, Arcade…). Drop each game in its system's folder. .zip, .cue and .chd games must be there to be found."
        style: T.bodySmall
        color: VT.muted
        wrapMode: Text.WordWrap
    }
}
