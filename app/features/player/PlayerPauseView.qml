import QtQuick
import Vantrel

// The pause screen: over a shade on the left, "Paused", the title's logo (or name), the episode
// line, the text and the position.
Item {
    id: view
    property var info: ({})
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: VT.black(0.85) }
            GradientStop { position: 0.6; color: VT.black(0.35) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        x: 72
        width: Math.min(parent.width * 0.45, 640)
        spacing: 14
        Eyebrow { text: "Paused"; color: VT.coral }
        NetImage {
            visible: (view.info.logo || "") !== ""
            url: view.info.logo || ""
            width: 360; height: 120
            fit: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
            placeholder: Component {
                VtText { text: view.info.name || ""; textFormat: Text.PlainText; style: T.bold(T.headlineMedium) }
            }
        }
        VtText {
            visible: (view.info.logo || "") === ""
            width: parent.width
            text: view.info.name || ""
            textFormat: Text.PlainText
            style: T.bold(T.displaySmall)
            wrapMode: Text.Wrap
            maximumLineCount: 2
        }
        VtText {
            visible: text !== ""
            width: parent.width
            text: view.info.episode || ""
            textFormat: Text.PlainText
            style: T.semi(T.titleMedium)
        }
        VtText {
            visible: text !== ""
            width: parent.width
            text: view.info.text || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 5
            color: VT.textDim
        }
        VtText { text: view.info.position || ""; style: T.labelLarge; color: VT.muted }
    }
}
