import QtQuick
import Vantrel

// The panel a player shows when a title starts: its rating and up to five advisories, for 7
// seconds. Takes no room and ignores the pointer; the player places it.
Item {
    id: root
    property var meta: ({})
    readonly property alias model: warnings

    implicitWidth: shown ? column.implicitWidth + 44 : 0
    implicitHeight: shown ? column.implicitHeight + 24 : 0
    readonly property bool shown: warnings.ratingLine !== "" || warnings.warnings.length > 0
    visible: shown
    enabled: false
    opacity: warnings.visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 400 } }

    ContentWarningsModel { id: warnings; meta: root.meta }

    Rectangle {
        anchors.fill: parent
        radius: 10
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: VT.black(0.72) }
            GradientStop { position: 1; color: VT.black(0) }
        }
    }
    Rectangle { x: 0; width: 3; height: parent.height; radius: 1.5; color: VT.coral }
    Column {
        id: column
        x: 18
        y: 12
        spacing: 4
        VtText {
            visible: warnings.ratingLine !== ""
            text: warnings.ratingLine
            style: T.bold(T.titleSmall)
        }
        Repeater {
            model: warnings.warnings
            Row {
                id: line
                required property var modelData
                required property int index
                spacing: 0
                opacity: 0
                x: -12
                VtText { text: line.modelData.label + "  "; style: T.bodyMedium; color: VT.text }
                VtText {
                    text: line.modelData.word
                    style: T.bold(T.bodyMedium)
                    color: line.modelData.color !== "" ? line.modelData.color : VT.amber
                }
                states: State {
                    name: "in"
                    when: warnings.visible
                    PropertyChanges { target: line; opacity: 1; x: 0 }
                }
                transitions: Transition {
                    to: "in"
                    NumberAnimation { properties: "opacity,x"; duration: 260 + 90 * line.index; easing.type: Easing.OutCubic }
                }
            }
        }
    }
}
