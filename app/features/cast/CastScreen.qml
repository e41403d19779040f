import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// The cast screen for a CastRoute: the title's picture faint behind a shade, and a left column
// with the receiver's status line, the title, the episode, the error, the slider (which the
// remote never focuses: it seeks with the buttons), the buttons and the hint. Every decision is
// the model's; the receiver's name and the error are outside texts, drawn as plain text.
FocusScope {
    id: screen
    objectName: "castScreen"

    // The page's route when the shell's page stack loads this screen.
    property QtObject route: parent && parent.parent ? parent.parent.route : null
    readonly property CastScreenModel model: castModel

    focus: true
    CastScreenModel { id: castModel; route: screen.route }
    Component.onCompleted: castModel.start()
    Component.onDestruction: castModel.close()

    Rectangle { anchors.fill: parent; color: VT.bg }
    NetImage {
        anchors.fill: parent
        url: castModel.picture
        opacity: 0.3
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: VT.bg }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    Column {
        id: column
        x: 72
        width: 640
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16

        Row {
            spacing: 10
            VtIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "cast"
                size: 22
                color: castModel.hasError ? VT.error : VT.coral
            }
            VtText {
                objectName: "castStatus"
                anchors.verticalCenter: parent.verticalCenter
                text: castModel.statusLine
                textFormat: Text.PlainText
                style: T.semi(T.titleMedium)
                color: castModel.hasError ? VT.error : VT.coral
            }
        }
        VtText {
            objectName: "castTitle"
            width: parent.width
            text: castModel.titleName
            textFormat: Text.PlainText
            style: T.extra(T.displaySmall)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        VtText {
            objectName: "castEpisode"
            visible: text !== ""
            text: castModel.episodeLabel
            textFormat: Text.PlainText
            style: T.titleMedium
            color: VT.textDim
        }
        VtText {
            objectName: "castError"
            width: parent.width
            visible: castModel.hasError
            text: castModel.error
            textFormat: Text.PlainText
            style: T.bodyLarge
            color: VT.error
            wrapMode: Text.Wrap
        }
        Column {
            visible: castModel.duration > 0
            spacing: 4
            Slider {
                id: slider
                objectName: "castSlider"
                width: 520
                focusPolicy: Qt.NoFocus
                from: 0
                to: Math.max(castModel.duration, 0.001)
                value: Math.max(0, Math.min(castModel.position, castModel.duration))
                onMoved: castModel.drag(value)
                onPressedChanged: if (!pressed) castModel.release(value)
            }
            VtText {
                objectName: "castTime"
                text: castModel.timeLine
                style: T.labelLarge
                color: VT.textDim
            }
        }
        Flow {
            width: parent.width
            spacing: 12
            PillButton {
                id: playButton
                objectName: "castPlay"
                visible: !castModel.hasError
                primary: true
                autofocus: true
                title: castModel.playing ? "Pause" : "Play"
                icon: castModel.playing ? "pause" : "play"
                onActivated: castModel.togglePlay()
            }
            PillButton {
                objectName: "castBack10"
                visible: !castModel.hasError
                title: "\u221210 s"
                icon: "rewind"
                onActivated: castModel.back10()
            }
            PillButton {
                objectName: "castForward30"
                visible: !castModel.hasError
                title: "+30 s"
                icon: "forward"
                onActivated: castModel.forward30()
            }
            PillButton {
                objectName: "castQuieter"
                visible: !castModel.hasError
                title: "Quieter"
                icon: "volumeDown"
                onActivated: castModel.quieter()
            }
            PillButton {
                objectName: "castLouder"
                visible: !castModel.hasError
                title: "Louder"
                icon: "volumeUp"
                onActivated: castModel.louder()
            }
            PillButton {
                id: playHere
                objectName: "castPlayHere"
                title: "Play here instead"
                icon: "tv"
                onActivated: castModel.playHere()
            }
            PillButton {
                objectName: "castStop"
                title: "Stop casting"
                icon: "close"
                onActivated: castModel.stop()
            }
        }
        VtText {
            width: parent.width
            text: "Back leaves this screen; the TV keeps playing until you stop casting."
            style: T.bodyMedium
            color: VT.muted
            wrapMode: Text.Wrap
        }
    }

    // With an error only "Play here instead" and "Stop casting" are left: the first takes the
    // focus.
    Connections {
        target: castModel
        function onStatusChanged() { if (castModel.hasError && !playHere.activeFocus) playHere.forceActiveFocus() }
    }
}
