import QtQuick
import Vantrel

// A settings row that is one of several choices: its trailing control is a round mark, filled
// while `marked`.
SettingRow {
    id: row
    property bool marked: false
    property string markName: "mark"
    trailing: Component {
        Rectangle {
            objectName: row.markName
            readonly property bool on: row.marked
            width: 20
            height: 20
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: on ? VT.coral : VT.muted
            Rectangle { anchors.centerIn: parent; width: 10; height: 10; radius: 5; visible: parent.on; color: VT.coral }
        }
    }
}
