import QtQuick
import Vantrel

// The update section of the about page.
Panel {
    Row {
        spacing: 12
        IconTile { icon: "download"; highlighted: Updates.available; size: 30 }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            VtText { text: "App updates"; style: T.bold(T.bodyLarge) }
            VtText {
                text: "Updates download from " + Updates.serviceDomain + " on their own; you choose when to install."
                style: T.labelMedium
                color: VT.muted
            }
        }
    }
    Row {
        spacing: 8
        StatusDot { on: Updates.error === ""; anchors.verticalCenter: parent.verticalCenter }
        VtText {
            text: Updates.statusText
            style: T.bodyMedium
            color: Updates.error !== "" ? VT.amber : VT.textDim
        }
    }
    ProgressLine { visible: Updates.progress !== undefined && Updates.progress !== null; width: parent.width; value: Updates.progress || 0 }
    Row {
        spacing: 12
        PillButton {
            visible: Updates.available && Updates.ready
            primary: true
            icon: "download"
            title: Updates.panelInstallLabel
            enabled: !Updates.installing
            onActivated: Updates.install()
        }
        PillButton {
            icon: "search"
            title: Updates.checkLabel
            enabled: Updates.checkEnabled
            onActivated: Updates.check()
        }
    }
}
