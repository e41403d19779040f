import QtQuick
import Vantrel

// A white square with the QR code of `data`.
Rectangle {
    id: root
    property string text
    property real size: 180
    width: size
    height: size
    radius: 14
    color: "white"
    QrCode {
        anchors.fill: parent
        anchors.margins: 10
        text: root.text
    }
}
