import QtQuick
import Vantrel

// A section of the stream list: its name and its count line.
Item {
    property string name
    property string line
    implicitHeight: 48
    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        spacing: 12
        VtText { text: name; style: T.bold(T.titleSmall) }
        VtText { text: line; style: T.labelMedium; color: VT.muted; anchors.baseline: parent.children[0].baseline }
    }
}
