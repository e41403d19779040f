import QtQuick
import Vantrel

// The up-next card: the next episode's picture with "Up next" and its label, "Play now · N s"
// and "Cancel".
Rectangle {
    id: card
    property var info: ({})
    property bool selected: false
    signal play()
    signal cancel()
    width: 380
    height: picture.height + buttons.height + 28
    radius: 18
    color: VT.dialog
    border.width: selected ? 3 : 1
    border.color: selected ? "white" : VT.white(0.12)
    clip: true

    NetImage {
        id: picture
        x: 0; y: 0
        width: parent.width; height: width / 2
        url: card.info.thumbnail || ""
        fallback: card.info.fallback || ""
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.4; color: "transparent" }
                GradientStop { position: 1; color: VT.black(0.85) }
            }
        }
        Column {
            anchors.left: parent.left; anchors.bottom: parent.bottom; anchors.margins: 14
            width: parent.width - 28
            Eyebrow { text: "Up next"; color: VT.coral }
            VtText { width: parent.width; text: card.info.label || ""; textFormat: Text.PlainText; style: T.bold(T.titleSmall) }
        }
    }
    Row {
        id: buttons
        x: 14; y: picture.height + 14
        width: parent.width - 28
        spacing: 10
        PillButton {
            id: playNow
            objectName: "playNow"
            primary: true
            icon: "play"
            title: card.info.play || ""
            width: parent.width - cancelButton.width - 10
            onActivated: card.play()
        }
        PillButton { id: cancelButton; title: "Cancel"; onActivated: card.cancel() }
    }
}
