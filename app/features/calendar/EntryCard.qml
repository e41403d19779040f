import QtQuick
import Vantrel

// One release of the selected day: the series poster, its name, the episode's or release's
// label, a detail line and when it airs ("Out now" once it has).
FocusSurface {
    id: card
    required property string key
    required property var entry

    objectName: "card " + entry.id
    width: 330
    radius: 14
    clipContent: false
    containerColor: VT.white(0.05)
    focusedContainerColor: VT.white(0.16)
    focusedScale: 1.03
    ringColor: VT.white(0.9)

    NetImage {
        id: poster
        x: 8; y: 8
        height: parent.height - 16
        width: height * 2 / 3
        url: card.entry.poster
        decodeWidth: width
        cornerRadius: 8
        placeholder: Rectangle { radius: 8; color: VT.raised }
    }
    Column {
        anchors { left: poster.right; leftMargin: 12; right: parent.right; rightMargin: 12
                  verticalCenter: parent.verticalCenter }
        spacing: 2
        VtText {
            width: parent.width
            text: card.entry.name
            style: T.bold(T.bodyMedium)
            maximumLineCount: 1
        }
        VtText {
            width: parent.width
            text: card.entry.label
            style: T.labelMedium
            color: VT.textDim
            maximumLineCount: 1
        }
        VtText {
            width: parent.width
            text: card.entry.detail
            style: T.labelSmall
            color: VT.muted
            wrapMode: Text.Wrap
            maximumLineCount: 2
        }
        VtText {
            text: card.entry.time
            style: T.bold(T.labelSmall)
            color: card.entry.tone === "aired" ? VT.good : card.entry.tone === "accent" ? VT.coral : VT.muted
        }
    }
}
