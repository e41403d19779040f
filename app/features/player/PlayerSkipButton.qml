import QtQuick
import Vantrel

// The skip button: a pill with the skip symbol, the label and the hint "OK"; light while
// selected, focused or hovered.
FocusSurface {
    id: button
    property string label
    property bool selected: false
    readonly property bool lit: selected || active
    radius: height / 2
    containerColor: lit ? "white" : VT.black(0.7)
    focusedContainerColor: "white"
    implicitWidth: row.implicitWidth + 40
    implicitHeight: 52
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10
        VtIcon { name: "skip"; size: 20; color: button.lit ? "black" : "white"; anchors.verticalCenter: parent.verticalCenter }
        VtText { text: button.label; style: T.bold(T.labelLarge); color: button.lit ? "black" : "white"; anchors.verticalCenter: parent.verticalCenter }
        Rectangle {
            width: ok.implicitWidth + 12; height: 22; radius: 6
            color: button.lit ? VT.black(0.12) : VT.white(0.14)
            anchors.verticalCenter: parent.verticalCenter
            VtText { id: ok; anchors.centerIn: parent; text: "OK"; style: T.labelSmall; color: button.lit ? "black" : "white" }
        }
    }
}
