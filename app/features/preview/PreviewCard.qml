import QtQuick
import Vantrel

// The preview card: a 16:9 picture (the backdrop, else the poster) with the name, the facts and
// the description below; the trailer's web view lies over the picture (PreviewLayer places it).
// It appears over 220 ms, fading and growing slightly into place.
Rectangle {
    id: card
    property var content: ({})
    readonly property alias picture: picture

    width: HoverPreview.cardWidth
    height: column.height + 16
    radius: 14
    color: VT.raised
    border.width: 1
    border.color: VT.white(0.08)
    transformOrigin: content.opensLeft ? Item.Right : Item.Left

    opacity: 0
    scale: 0.96
    function appear() { appearing.restart() }
    ParallelAnimation {
        id: appearing
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "scale"; from: 0.96; to: 1; duration: 220; easing.type: Easing.OutCubic }
    }

    Column {
        id: column
        width: parent.width
        spacing: 8
        NetImage {
            id: picture
            objectName: "previewPicture"
            width: parent.width
            height: width * 9 / 16
            url: card.content.picture || ""
            decodeWidth: 400
            cornerRadius: card.radius
            fade: true
            // Where the trailer would play, when the web view can't.
            Rectangle {
                anchors.fill: parent
                visible: HoverPreview.trailerNote !== ""
                radius: card.radius
                color: VT.black(0.6)
                VtText {
                    objectName: "previewTrailerNote"
                    anchors.centerIn: parent
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    text: HoverPreview.trailerNote
                    style: T.bodyMedium
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                }
            }
        }
        Column {
            x: 16
            width: parent.width - 32
            spacing: 4
            VtText {
                objectName: "previewName"
                width: parent.width
                text: card.content.name || ""
                textFormat: Text.PlainText
                style: T.bold(T.titleMedium)
                maximumLineCount: 1
            }
            VtText {
                objectName: "previewFacts"
                width: parent.width
                visible: text !== ""
                text: card.content.facts || ""
                textFormat: Text.PlainText
                style: T.labelMedium
                color: VT.textDim
                maximumLineCount: 1
            }
            VtText {
                objectName: "previewDescription"
                width: parent.width
                visible: text !== ""
                text: card.content.description || ""
                textFormat: Text.PlainText
                style: T.bodySmall
                color: VT.textDim
                wrapMode: Text.WordWrap
                maximumLineCount: 3
            }
        }
    }
}
