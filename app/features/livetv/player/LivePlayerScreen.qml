import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// A live channel full size: the picture on black and over it the spinner, the error with its
// two buttons, the typed channel number, the control bar, the AI subtitle line, the note, the
// stream information and the channel list. The session holds every decision; this view draws
// it and hands it the keys.
FocusScope {
    id: screen
    objectName: "livePlayerScreen"

    property QtObject route: parent && parent.parent ? parent.parent.route : null
    property LiveSession session: route ? LivePlayers.session(route) : null
    readonly property bool hasSession: session !== null
    readonly property bool hasError: hasSession && session.error !== ""
    readonly property bool barShown: hasSession && (session.overlay.controlsVisible || session.overlay.listOpen)

    focus: true
    Component.onCompleted: {
        forceActiveFocus()
        if (hasSession && !session.views.mini) session.views.attachSurface(video)
        if (waiting) spinnerDelay.start()
    }
    CouchKeys.back.onActivated: CouchKeys.back.accepted = screen.session ? screen.session.overlay.onBack() : false

    Keys.onPressed: (event) => {
        if (hasSession && !session.overlay.listOpen && !hasError)
            event.accepted = session.overlay.key(event.key, event.text, event.isAutoRepeat)
    }
    Connections {
        target: screen.session ? screen.session.views : null
        function onFocusRequested() { screen.forceActiveFocus() }
    }

    Rectangle { anchors.fill: parent; color: "black" }

    // Layer 1: the picture; a tap pokes the bar, a double tap toggles full screen.
    Item {
        id: video
        objectName: "liveVideo"
        anchors.fill: parent
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: screen.barShown ? Qt.ArrowCursor : Qt.BlankCursor
        onPositionChanged: if (screen.hasSession) screen.session.overlay.poke()
        onClicked: if (screen.hasSession) screen.session.overlay.poke()
        onDoubleClicked: if (screen.hasSession) screen.session.overlay.toggleFullscreen()
    }

    // Layer 2: waiting for data. A zap that starts within half a second shows no spinner: it
    // would only flash, and its animation redraws the whole window every frame while mpv opens
    // the new channel.
    readonly property bool waiting: hasSession && session.buffering && !hasError
    onWaitingChanged: if (waiting) spinnerDelay.restart(); else spinnerDelay.stop()
    Timer { id: spinnerDelay; interval: 500 }
    BusyIndicator {
        objectName: "liveSpinner"
        anchors.centerIn: parent
        width: 64; height: 64
        running: visible
        visible: screen.waiting && !spinnerDelay.running
    }

    // Layer 3: the error, with "Try again" and "Back".
    FocusScope {
        id: errorView
        objectName: "liveError"
        anchors.centerIn: parent
        width: 560
        height: errorColumn.implicitHeight
        visible: screen.hasError
        focus: visible
        onVisibleChanged: if (visible) retry.forceActiveFocus()
        Column {
            id: errorColumn
            width: parent.width
            spacing: 20
            VtText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: screen.hasSession ? screen.session.error : ""
                style: T.titleMedium
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                PillButton {
                    id: retry
                    objectName: "liveRetry"
                    title: "Try again"
                    icon: "refresh"
                    primary: true
                    focus: true
                    KeyNavigation.right: backButton
                    onActivated: screen.session.tune()
                }
                PillButton {
                    id: backButton
                    objectName: "liveBack"
                    title: "Back"
                    KeyNavigation.left: retry
                    onActivated: screen.session.views.leave()
                }
            }
        }
    }

    // Layer 4: the typed channel number.
    VtText {
        objectName: "liveDigits"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 48
        visible: text !== ""
        text: screen.hasSession ? screen.session.digits : ""
        style: T.displaySmall
        font.pixelSize: 96
    }

    // Layer 5: the control bar.
    LiveControlBar {
        id: bar
        objectName: "liveBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        session: screen.session
        opacity: screen.barShown ? 1 : 0
        enabled: screen.barShown
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    // Layer 6: the AI subtitle line, above the bar while it shows.
    Rectangle {
        objectName: "liveAiLine"
        visible: screen.hasSession && screen.session.subtitles.aiLine !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: screen.barShown ? bar.height + 16 : 48
        width: Math.min(aiText.implicitWidth + 32, parent.width - 120)
        height: aiText.implicitHeight + 16
        radius: 8
        color: VT.black(0.7)
        VtText {
            id: aiText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, screen.width - 152)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: screen.hasSession ? screen.session.subtitles.aiLine : ""
            style: T.titleMedium
        }
    }

    // Layer 7: the note.
    Rectangle {
        objectName: "liveNote"
        visible: screen.hasSession && screen.session.overlay.noteText !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 32
        width: noteText.implicitWidth + 40
        height: noteText.implicitHeight + 18
        radius: height / 2
        color: VT.black(0.75)
        border.color: VT.white(0.12)
        VtText {
            id: noteText
            anchors.centerIn: parent
            text: screen.hasSession ? screen.session.overlay.noteText : ""
            style: T.labelLarge
        }
    }

    // Layer 8: the stream information.
    StreamInfoPanel {
        objectName: "liveInfo"
        visible: screen.hasSession && screen.session.overlay.infoOpen
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 28
        rows: screen.hasSession ? screen.session.overlay.infoRows : []
        title: screen.hasSession ? screen.session.bar.channelName : ""
        onCloseRequested: screen.session.overlay.closeInfo()
    }

    // Layer 9: the channel list along the left edge.
    Loader {
        objectName: "liveListLoader"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 420
        active: screen.hasSession && screen.session.overlay.listOpen
        focus: active
        sourceComponent: LiveChannelList { session: screen.session }
        onLoaded: item.forceActiveFocus()
    }
}
