import QtQuick
import Vantrel

// The screen shown while a video plays in an outside program: the title's picture faint and
// shaded towards the left, and a left column with the player's line, the title (its logo, else
// its name), the episode, the status (a bar with the position once the program reports it) and
// the buttons. Every decision is the model's; the failure and the program's name are outside
// texts, drawn as plain text.
FocusScope {
    id: screen
    objectName: "externalScreen"

    property QtObject route: null
    readonly property ExternalScreenModel model: externalModel

    focus: true
    ExternalScreenModel { id: externalModel; route: screen.route }
    Component.onCompleted: externalModel.start()
    Component.onDestruction: externalModel.close()

    Rectangle { anchors.fill: parent; color: VT.bg }
    NetImage {
        anchors.fill: parent
        url: externalModel.picture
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
        x: 72
        width: Math.min(640, parent.width - 144)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16

        Eyebrow {
            objectName: "externalEyebrow"
            text: externalModel.eyebrow
            color: externalModel.failed ? VT.error : VT.coral
        }
        Item {
            width: parent.width
            height: logo.visible ? 110 : name.implicitHeight
            NetImage {
                id: logo
                visible: externalModel.logoUrl !== ""
                width: 360
                height: 110
                url: externalModel.logoUrl
                fit: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                decodeWidth: 360
                placeholder: Component {
                    VtText { text: externalModel.titleName; style: T.extra(T.headlineMedium); verticalAlignment: Text.AlignBottom }
                }
            }
            VtText {
                id: name
                objectName: "externalTitle"
                visible: !logo.visible
                width: parent.width
                text: externalModel.titleName
                style: T.extra(T.displaySmall)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        VtText {
            objectName: "externalEpisode"
            visible: text !== ""
            text: externalModel.episodeLabel
            style: T.titleMedium
            color: VT.textDim
        }
        Column {
            width: parent.width
            spacing: 8
            ProgressLine {
                objectName: "externalBar"
                visible: externalModel.showsBar
                width: Math.min(520, parent.width)
                value: externalModel.fraction
            }
            VtText {
                objectName: "externalStatus"
                width: parent.width
                text: externalModel.status
                style: T.bodyLarge
                color: externalModel.failed ? VT.error : VT.textDim
                wrapMode: Text.Wrap
            }
        }
        Flow {
            width: parent.width
            spacing: 12
            PillButton {
                id: playHere
                objectName: "externalPlayHere"
                primary: externalModel.failed
                autofocus: externalModel.failed
                title: "Play in Vantrel"
                icon: "tv"
                onActivated: externalModel.playHere()
            }
            PillButton {
                objectName: "externalMarkWatched"
                visible: externalModel.offersMarkWatched
                title: "Mark as watched"
                icon: "check"
                onActivated: externalModel.markWatched()
            }
            PillButton {
                id: back
                objectName: "externalBack"
                autofocus: !externalModel.failed
                title: "Back"
                icon: "back"
                onActivated: Shell.goBack()
            }
        }
    }

    // A failed launch puts the focus on "Play in Vantrel", so the video can be watched anyway.
    Connections {
        target: externalModel
        function onStatusChanged() { if (externalModel.failed && back.activeFocus) playHere.forceActiveFocus() }
    }
}
