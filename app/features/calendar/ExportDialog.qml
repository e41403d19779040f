import QtQuick
import Vantrel

// "Add to calendar": the releases of the export window written as an iCalendar file, opened
// in the desktop's calendar application or saved for Google Calendar's import.
VtDialog {
    id: dialog
    property var dialogHost
    property alias entries: exporter.entries
    readonly property alias model: exporter
    dialogWidth: 520

    ExportModel { id: exporter }

    VtText {
        width: parent.width
        text: "Add to your calendar"
        style: T.bold(T.titleLarge)
    }
    VtText {
        objectName: "exportIntro"
        width: parent.width
        text: exporter.intro
        style: T.bodyMedium
        color: VT.textDim
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }
    DialogOption {
        objectName: "exportApp"
        visible: exporter.count > 0
        width: parent.width
        icon: "calendar"
        title: "Calendar app"
        subtitle: "Opens the episodes in your calendar app"
        autofocus: true
        onActivated: exporter.openInApp()
    }
    DialogOption {
        objectName: "exportGoogle"
        visible: exporter.count > 0
        width: parent.width
        icon: "calendarMonth"
        title: "Google Calendar"
        subtitle: "Saves a file, then opens Google Calendar to import it"
        onActivated: exporter.saveForGoogle()
    }
    VtText {
        objectName: "exportStatus"
        visible: exporter.status !== ""
        width: parent.width
        text: exporter.status
        style: T.bodySmall
        color: VT.coral
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }
    Item {
        width: parent.width
        height: done.height
        PillButton {
            id: done
            objectName: "exportDone"
            anchors.right: parent.right
            title: "Done"
            autofocus: exporter.count === 0
            onActivated: if (dialog.dialogHost) dialog.dialogHost.close()
        }
    }
}
