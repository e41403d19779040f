import QtQuick
import Vantrel

Rectangle {
    property alias text: label.text
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 4
    radius: 6
    color: "transparent"
    border.width: 1
    border.color: VT.white(0.28)
    VtText { id: label; anchors.centerIn: parent; style: T.semi(T.labelMedium); color: VT.textDim }
}
