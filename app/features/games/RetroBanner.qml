import QtQuick
import Vantrel

// The pill over the home and the library while something is up with a game: an emulator
// downloading, the last session's error (with OK), or a running game (Back to game, Quit game).
Rectangle {
    id: banner
    property var model
    readonly property string kind: model ? model.kind : ""

    height: row.implicitHeight + 24
    radius: height / 2
    color: "#15171C"
    border.width: 1
    border.color: VT.white(0.12)

    // The whole pill takes a Down or an Up from the rows, wherever across the focused tile
    // stands, and hands the focus to its first button.
    FocusScope {
        id: pad
        anchors.fill: parent
        activeFocusOnTab: banner.kind === "running" || banner.kind === "error"

        Row {
            id: row
            anchors { left: parent.left; leftMargin: 22; right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            spacing: 14
            VtIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: banner.kind === "downloading" ? "download" : banner.kind === "error" ? "info" : "remote"
                size: 22
                color: banner.kind === "error" ? VT.coral : VT.textDim
            }
            VtText {
                objectName: "bannerText"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - x - buttons.width - 14
                text: banner.model ? banner.model.text : ""
                textFormat: Text.PlainText
                style: T.bodyMedium
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Row {
                id: buttons
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                PillButton {
                    objectName: "bannerOk"
                    visible: banner.kind === "error"
                    focus: banner.kind === "error"
                    title: "OK"
                    onActivated: banner.model.dismissError()
                }
                PillButton {
                    objectName: "bannerBackToGame"
                    visible: banner.kind === "running"
                    focus: banner.kind === "running"
                    primary: true
                    title: "Back to game"
                    icon: "play"
                    onActivated: banner.model.backToGame()
                }
                PillButton {
                    objectName: "bannerQuit"
                    visible: banner.kind === "running"
                    title: "Quit game"
                    icon: "power"
                    onActivated: banner.model.quitGame()
                }
            }
        }
    }
}
