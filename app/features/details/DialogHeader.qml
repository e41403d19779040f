import QtQuick
import Vantrel

// The picture at the top of the play dialogs: it fills a box of the given aspect ratio and
// fades into the dialog at the bottom, with its lines stacked over the bottom edge.
Item {
    id: root
    property string url
    property string fallback
    property real aspect: 3.2
    property string line1
    property string line2
    property real fraction: 0
    width: parent ? parent.width : 400
    height: width / aspect

    Rectangle { anchors.fill: parent; radius: 14; color: VT.white(0.04) }
    NetImage {
        anchors.fill: parent
        url: root.url
        fallback: root.fallback
        decodeWidth: root.width
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.35; color: "transparent" }
            GradientStop { position: 1; color: VT.dialog }
        }
    }
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 4
        spacing: 2
        VtText { objectName: "headerLine1"; width: parent.width; text: root.line1; style: T.bold(T.titleMedium); maximumLineCount: 1 }
        VtText { visible: text !== ""; width: parent.width; text: root.line2; style: T.labelMedium; color: VT.muted; maximumLineCount: 1 }
        ProgressLine { visible: root.fraction > 0; width: parent.width; height: 4; radius: 2; value: root.fraction }
    }
}
