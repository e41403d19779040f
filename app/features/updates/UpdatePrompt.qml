import QtQuick
import Vantrel

// Over everything once an update is downloaded and checked: release notes and the choice
// to install now or later. Draws nothing while no update is ready or a player is on top.
Item {
    id: root
    anchors.fill: parent
    visible: Updates.promptShown
    z: 2000

    Rectangle { anchors.fill: parent; color: VT.black(0.6); MouseArea { anchors.fill: parent } }

    VtDialog {
        id: dialog
        anchors.centerIn: parent
        dialogWidth: 600

        Row {
            spacing: 12
            IconTile { icon: "download"; highlighted: true; size: 34 }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                VtText { text: "Update ready"; style: T.extra(T.titleMedium) }
                VtText { text: Updates.versionLine; style: T.labelMedium; color: VT.muted }
            }
        }
        UpdateNotes { visible: Updates.notes.length > 0; lines: Updates.notes }
        VtText { width: parent.width; text: Updates.sentence; style: T.bodySmall; color: VT.muted; wrapMode: Text.Wrap }
        VtText {
            visible: Updates.error !== ""
            width: parent.width
            text: Updates.error
            style: T.bodySmall
            color: VT.amber
            wrapMode: Text.Wrap
        }
        Row {
            spacing: 12
            PillButton {
                objectName: "installButton"
                primary: true
                icon: "download"
                title: Updates.installLabel
                enabled: !Updates.installing
                autofocus: true
                onActivated: Updates.install()
            }
            PillButton { objectName: "laterButton"; title: "Later"; onActivated: Updates.later() }
        }
    }
}
