import QtQuick
import Vantrel

// The install question: the download and disk sizes as the store's tool tells them, the folder
// (the state's, the core's answer, or the one picked here), Change folder, Cancel and Install.
// Install answers the folder; Cancel and Back answer nothing.
VtDialog {
    id: dialog
    objectName: "pcInstallDialog"
    property var dialogHost
    property string title
    property string store
    property string gameId
    readonly property alias model: sizes
    dialogWidth: 520

    PcInstallModel { id: sizes }
    Component.onCompleted: sizes.start(dialog.store, dialog.gameId)

    VtText { width: parent.width; text: "Install " + dialog.title; style: T.extra(T.titleLarge); wrapMode: Text.Wrap }
    VtText { objectName: "pcChecking"; visible: sizes.loading; text: "Checking the size…"; style: T.bodyMedium; color: VT.textDim }
    VtText { objectName: "pcDownloadSize"; visible: !sizes.loading && !sizes.toolMissing; text: "Download size: " + sizes.downloadSize; style: T.bodyMedium }
    VtText { objectName: "pcDiskSize"; visible: !sizes.loading && !sizes.toolMissing; text: "Install size: " + sizes.diskSize; style: T.bodyMedium }
    VtText {
        objectName: "pcSizeError"
        visible: text !== ""
        width: parent.width
        text: sizes.errorLine
        style: T.bodyMedium
        color: VT.amber
        wrapMode: Text.Wrap
    }
    VtText { text: "Install folder"; style: T.labelMedium; color: VT.textDim }
    VtText { objectName: "pcFolder"; width: parent.width; text: sizes.folder; style: T.bodyMedium; elide: Text.ElideMiddle }
    Row {
        anchors.right: parent.right
        spacing: 10
        PillButton {
            objectName: "pcChangeFolder"
            title: "Change folder"
            icon: "folderOpen"
            onActivated: sizes.changeFolder()
        }
        PillButton {
            objectName: "pcInstallCancel"
            title: "Cancel"
            // Without the store's tool there is nothing to install: only Cancel is offered.
            autofocus: sizes.toolMissing
            onActivated: if (dialog.dialogHost) dialog.dialogHost.close(undefined)
        }
        PillButton {
            objectName: "pcInstallConfirm"
            visible: !sizes.toolMissing
            title: "Install"
            icon: "download"
            primary: true
            autofocus: true
            onActivated: if (sizes.canInstall && dialog.dialogHost) dialog.dialogHost.close(sizes.folder)
        }
    }
}
