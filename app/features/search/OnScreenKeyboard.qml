import QtQuick
import Vantrel

// The couch keyboard of search and the library: Space, Delete and Clear, then a–z and the
// digits in six rows of six. Its "a" key takes the focus when the page comes on screen.
FocusScope {
    id: root
    signal typed(string character)
    signal deleted()
    signal cleared()
    readonly property alias firstKey: firstKeyHolder.key
    readonly property string characters: "abcdefghijklmnopqrstuvwxyz1234567890"

    implicitWidth: 6 * 42 + 5 * 6
    implicitHeight: column.implicitHeight

    QtObject { id: firstKeyHolder; property Item key: null }

    component Key: FocusSurface {
        id: key
        property string label
        property string icon
        property string tooltip
        width: 42; height: 42
        radius: 8
        containerColor: VT.white(0.07)
        focusedContainerColor: VT.white(0.94)
        ringColor: "transparent"
        VtText {
            visible: key.icon === ""
            anchors.centerIn: parent
            text: key.label
            style: T.bold(T.titleSmall)
            color: key.active ? VT.bg : VT.text
        }
        VtIcon {
            visible: key.icon !== ""
            anchors.centerIn: parent
            name: key.icon
            color: key.active ? VT.bg : VT.text
        }
        Timer { id: hold; interval: 600; running: key.active && key.tooltip !== "" }
        Rectangle {
            visible: key.active && key.tooltip !== "" && !hold.running
            y: -height - 6
            anchors.horizontalCenter: parent.horizontalCenter
            width: tip.implicitWidth + 14; height: tip.implicitHeight + 8
            radius: 6
            color: VT.raised
            z: 10
            VtText { id: tip; anchors.centerIn: parent; text: key.tooltip; style: T.labelSmall }
        }
    }

    Column {
        id: column
        spacing: 6
        Row {
            spacing: 6
            Key { width: 90; icon: "spaceBar"; tooltip: "Space"; objectName: "key-space"; onActivated: root.typed(" ") }
            Key { width: 90; icon: "backspace"; tooltip: "Delete"; objectName: "key-delete"; onActivated: root.deleted() }
            Key { width: 90; label: "Clear"; objectName: "key-clear"; onActivated: root.cleared() }
        }
        Repeater {
            model: 6
            Row {
                id: keyRow
                required property int index
                spacing: 6
                Repeater {
                    model: 6
                    Key {
                        required property int index
                        readonly property string character: root.characters.charAt(keyRow.index * 6 + index)
                        label: character
                        objectName: "key-" + character
                        focus: character === "a"
                        onActivated: root.typed(character)
                        Component.onCompleted: if (character === "a") firstKeyHolder.key = this
                    }
                }
            }
        }
    }
}
