import QtQuick
import Vantrel

// The logo mark in a colour theme, 44 x 44; an empty box until the themed picture exists.
Item {
    property string theme: VT.theme.id
    implicitWidth: 44
    implicitHeight: 44
    Image {
        anchors.fill: parent
        source: Themes.logoUrl(parent.theme)
        sourceSize: Qt.size(88, 88)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
