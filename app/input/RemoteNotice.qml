import QtQuick
import Vantrel

// The short notice of a newly connected remote or controller, or of a button without an
// action: a pill near the bottom centre. It never takes pointer input.
Item {
    id: root
    anchors.fill: parent

    Rectangle {
        id: pill
        visible: opacity > 0
        opacity: RemoteInput.noticeShown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 240 } }
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height * 0.95 - height / 2
        width: row.implicitWidth + 36
        height: row.implicitHeight + 20
        radius: height / 2
        color: VT.dialog
        border.color: VT.white(0.1)

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            VtIcon { name: "tv"; size: 18; color: VT.coral; anchors.verticalCenter: parent.verticalCenter }
            VtText { text: RemoteInput.noticeTitle; style: T.bold(T.labelLarge); anchors.verticalCenter: parent.verticalCenter }
            VtText { text: RemoteInput.noticeName; style: T.labelLarge; color: VT.muted; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
