import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// The controls overlay: the shade, the top bar (back, title, stream) and the bottom bar (the
// seek bar and the row of controls). Invisible, it ignores the pointer and its controls can't
// take the focus.
FocusScope {
    id: overlay
    property QtObject session: null
    property var fmt: function(ms) { return "" }
    readonly property var buttons: ({})
    signal menuAt(string slot, Item button)
    readonly property string label: "player controls"
    readonly property bool shown: session !== null && session.overlay.overlayVisible
    readonly property real bottomBarHeight: bottomBar.height
    // Where the top bar (Back, the title) ends: what shows at the upper left goes below it.
    readonly property real topBarBottom: topBar.y + topBar.height

    // One selection, the overlay's: a control that takes the keyboard focus selects itself,
    // and while the focus is in the row it goes with the selection the remote moves.
    function choose(slot) { if (session) session.overlay.select(slot) }
    function controlOf(slot) {
        if (slot === "seek") return seekBar
        if (slot === "back") return backButton.surface
        const button = buttons[slot]
        return button ? button.surface : null
    }
    Connections {
        target: overlay.session ? overlay.session.overlay : null
        function onSlotChanged() {
            const control = overlay.activeFocus ? overlay.controlOf(overlay.session.overlay.slot) : null
            if (control && !control.activeFocus) control.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    opacity: shown ? 1 : 0
    enabled: shown
    Behavior on opacity { NumberAnimation { duration: 200 } }

    // The overlay's pictures come from the interface's own icon set: they draw whatever fonts
    // the machine has.
    function iconOf(slot) {
        switch (slot) {
        case "download": return "download"
        case "external": return "openNew"
        case "rewind": return "rewind"
        case "forward": return "forward"
        case "mute": return session && session.tracks.volume <= 0 ? "volumeOff" : "volume"
        case "audio": return "music"
        case "subtitles": return "subtitles"
        case "speed": return "speed"
        case "chapters": return "chapters"
        case "sync": return "timing"
        case "night": return "moon"
        case "info": return "info"
        case "pip": return "pip"
        case "fullscreen": return "fullscreen"
        case "cast": return "cast"
        case "party": return "user"
        }
        return ""
    }

    Rectangle {
        anchors.top: parent.top; width: parent.width; height: 160
        gradient: Gradient {
            GradientStop { position: 0; color: VT.black(0.7) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom; width: parent.width; height: 220
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: VT.black(0.8) }
        }
    }

    Row {
        id: topBar
        x: 32; y: 24
        width: parent.width - 64
        spacing: 16
        PlayerIconButton {
            id: backButton
            objectName: "control-back"
            icon: "back"
            tooltip: "Back"
            arrowTarget: false
            selected: overlay.session && overlay.session.overlay.slot === "back"
            onActivated: overlay.session.exit()
            onFocused: overlay.choose("back")
        }
        Column {
            width: parent.width - 60
            anchors.verticalCenter: parent.verticalCenter
            VtText {
                width: parent.width
                text: overlay.session ? overlay.session.titleLine : ""
                textFormat: Text.PlainText
                style: T.bold(T.titleMedium)
                color: "white"
            }
            VtText {
                width: parent.width
                text: overlay.session ? overlay.session.streamLine : ""
                textFormat: Text.PlainText
                style: T.bodySmall
                color: VT.white(0.7)
            }
        }
    }

    Column {
        id: bottomBar
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        x: 32
        width: parent.width - 64
        spacing: 10

        PlayerSeekBar {
            id: seekBar
            objectName: "seekBar"
            width: parent.width
            fmt: overlay.fmt
            positionMs: overlay.session ? overlay.session.positionMs : 0
            durationMs: overlay.session ? overlay.session.durationMs : 0
            bufferMs: overlay.session ? overlay.session.bufferMs : 0
            chapterStarts: overlay.session ? overlay.session.chapterStarts : []
            segmentMarks: overlay.session ? overlay.session.segmentMarks : []
            selected: overlay.session !== null && overlay.session.overlay.slot === "seek"
            onSeek: (ms) => overlay.session.overlay.seekTo(ms)
        }

        Item {
            width: parent.width
            height: 60
            Row {
                id: leftControls
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Repeater {
                    id: leftButtons
                    model: overlay.session ? overlay.session.overlay.controls.slice(0, 4) : []
                    PlayerIconButton {
                        required property var modelData
                        objectName: "control-" + modelData.slot
                        anchors.verticalCenter: parent.verticalCenter
                        large: modelData.slot === "play"
                        icon: modelData.slot === "play" ? (overlay.session.playing ? "pause" : "play") : overlay.iconOf(modelData.slot)
                        tooltip: modelData.tooltip
                        arrowTarget: false
                        dot: modelData.dot
                        selected: overlay.session.overlay.slot === modelData.slot
                        onActivated: overlay.session.overlay.activate(modelData.slot)
                        onFocused: overlay.choose(modelData.slot)
                        Component.onCompleted: overlay.buttons[modelData.slot] = this
                    }
                }
                Slider {
                    id: volume
                    objectName: "volume"
                    // A slider takes Left and Right for itself: with the focus on it, the buttons
                    // after it could not be reached with the arrows. The volume has its keys (+,
                    // −, M) and the remote's.
                    activeFocusOnTab: false
                    focusPolicy: Qt.NoFocus
                    anchors.verticalCenter: parent.verticalCenter
                    width: 120
                    from: 0; to: 200
                    value: overlay.session ? Math.max(0, Math.min(200, overlay.session.tracks.volume)) : 100
                    onMoved: overlay.session.tracks.setVolume(value)
                    background: Rectangle {
                        x: volume.leftPadding; y: volume.topPadding + volume.availableHeight / 2 - 2
                        width: volume.availableWidth; height: 4; radius: 2
                        color: VT.white(0.25)
                        Rectangle {
                            width: volume.visualPosition * parent.width; height: 4; radius: 2
                            color: overlay.session && overlay.session.tracks.volume > 100 ? VT.coral : "white"
                        }
                    }
                }
                VtText {
                    objectName: "boost"
                    visible: text !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: overlay.session ? overlay.session.tracks.boostText : ""
                    color: VT.coral
                    style: T.bold(T.labelMedium)
                }
                VtText {
                    objectName: "time"
                    anchors.verticalCenter: parent.verticalCenter
                    text: overlay.session ? overlay.session.overlay.timeText : ""
                    color: "white"
                    style: T.semi(T.labelLarge)
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Repeater {
                    model: overlay.session ? overlay.session.overlay.controls.slice(4) : []
                    PlayerIconButton {
                        id: button
                        required property var modelData
                        objectName: "control-" + modelData.slot
                        // The speed button shows its speed as text; the others their icon.
                        label: modelData.slot === "speed" ? overlay.session.tracks.speedButton : ""
                        icon: label === "" ? overlay.iconOf(modelData.slot) : ""
                        labelColor: VT.amber
                        tooltip: modelData.tooltip
                        arrowTarget: false
                        dot: modelData.dot
                        selected: overlay.session.overlay.slot === modelData.slot
                        onActivated: overlay.session.overlay.activate(modelData.slot)
                        onFocused: overlay.choose(modelData.slot)
                        Component.onCompleted: overlay.buttons[modelData.slot] = button
                    }
                }
            }
        }
    }
}
