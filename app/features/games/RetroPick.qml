import QtQuick
import Vantrel

// One choice line of a list dialog: the label in bold, a small grey tag at the right and a
// check mark when selected; a selected line is tinted amber.
FocusSurface {
    id: line
    property string label
    property string tag
    property bool selected: false
    height: Math.max(44, labelText.implicitHeight + 18)
    radius: 10
    containerColor: selected ? Qt.rgba(VT.amber.r, VT.amber.g, VT.amber.b, 0.14) : "transparent"
    focusedContainerColor: selected ? Qt.rgba(VT.amber.r, VT.amber.g, VT.amber.b, 0.26) : VT.white(0.12)
    ringColor: VT.white(0.55)
    ringWidth: 1.5
    VtText {
        id: labelText
        x: 14
        width: parent.width - x - tagText.implicitWidth - 60
        anchors.verticalCenter: parent.verticalCenter
        text: line.label
        style: T.bold(T.bodyMedium)
        color: line.selected ? VT.amber : VT.text
        elide: Text.ElideRight
    }
    VtText {
        id: tagText
        objectName: "pickTag"
        visible: text !== ""
        anchors { right: parent.right; rightMargin: 44; verticalCenter: parent.verticalCenter }
        text: line.tag
        style: T.labelSmall
        color: VT.textDim
    }
    VtIcon {
        objectName: "pickCheck"
        visible: line.selected
        anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
        name: "check"
        color: VT.amber
    }
}
