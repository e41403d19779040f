import QtQuick
import Vantrel

// One line of a statistics list: a trophy when completed, the name, the value at the right,
// and under them a thin bar filled to the fraction.
Column {
    id: bar
    property string name
    property string value
    property real fraction: 0
    property bool completed: false
    spacing: 4
    Item {
        width: parent.width
        height: nameText.implicitHeight
        Row {
            id: nameRow
            width: parent.width - valueText.implicitWidth - 8
            spacing: 6
            VtIcon { visible: bar.completed; name: "star"; size: 14; color: VT.amber }
            VtText {
                id: nameText
                width: nameRow.width - (bar.completed ? 20 : 0)
                text: bar.name
                style: T.bodyMedium
                elide: Text.ElideRight
            }
        }
        VtText { id: valueText; anchors.right: parent.right; text: bar.value; style: T.labelLarge; color: VT.textDim }
    }
    ProgressLine {
        width: parent.width
        height: 5
        value: Math.max(0.02, Math.min(1, bar.fraction))
        trackColor: VT.white(0.08)
    }
}
