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
            width: parent ? parent.width : 0
            height: 44
            VtIcon { anchors.verticalCenter: parent.verticalCenter; name: "folder"; size: 20; color: VT.amber }
            VtText {
                x: 32
                width: parent.width - 32 - remove.width - 12
                anchors.verticalCenter: parent.verticalCenter
                text: line.modelData
                style: T.bodyMedium
                elide: Text.ElideMiddle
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
