import QtQuick
import Vantrel

// A stand-in picture with a sample line drawn as the player draws subtitles, at half size.
Rectangle {
    id: preview
    property var block: ({})
    property PlayerSettingsModel model
    objectName: "subtitlePreview"
    readonly property alias sample: sample
    height: 170
    radius: 16
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#2B3A55" }
        GradientStop { position: 0.5; color: "#8C6A4B" }
        GradientStop { position: 1; color: "#D9B58A" }
    }

    readonly property font sampleFont: Qt.font({ family: "Manrope", pixelSize: Math.max(1, model ? model.previewSize : 22),
                                                 weight: model && model.previewBold ? 600 : 400 })
    readonly property string line: "The quick brown fox jumps over the lazy dog."

    Item {
        id: holder
        width: sample.implicitWidth
        height: sample.implicitHeight
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: model ? model.previewBottom : 34

        Rectangle {
            objectName: "previewBox"
            anchors.fill: parent
            anchors.margins: -4
            visible: model ? !model.previewOutline : false
            color: "black"
            opacity: model ? model.previewBox : 0
        }
        Text {
            id: sample
            objectName: "previewText"
            text: preview.line
            textFormat: Text.PlainText
            font: preview.sampleFont
            lineHeight: 1.3
            color: model ? model.previewColor : "white"
            // The outline as the text's own style: one node, where four offset black copies
            // cost four more text draws each frame and were made again at every switch.
            style: model && model.previewOutline ? Text.Outline : Text.Normal
            styleColor: "black"
        }
    }
}
