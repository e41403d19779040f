import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// The integrated player's screen for a route without an outside player: the picture on black
// and, over it, the pause screen, the fast-play badge, the loading layer, the controls overlay,
// the skip button, the up-next card, the stream information panel, the note and the error
// view. In the corner (the route in the picture-in-picture slot) it draws only the corner view
// or the mini window's card and lets the page below have the rest. The session holds every
// decision; this view only draws it and hands it the input.
FocusScope {
    id: screen

    // The page's route when the shell's page stack loads this screen.
    property QtObject route: parent && parent.parent ? parent.parent.route : null
    property PlaybackSession session: route && route.external === "" ? Players.open(route, screen) : null
    readonly property bool hasSession: session !== null
    readonly property bool hasError: hasSession && session.errorLine !== ""
    readonly property bool inCorner: hasSession && session.mini.inCorner

    function fmt(ms) { return session ? session.overlay.formatTime(ms) : "" }

    focus: true
    Component.onCompleted: forceActiveFocus()
    CouchKeys.back.onActivated: CouchKeys.back.accepted = screen.session ? screen.session.overlay.onBack() : false

    Keys.onPressed: (event) => {
        if (hasSession && !inCorner) event.accepted = session.overlay.key(event.key, true, event.isAutoRepeat, controls.activeFocus)
    }
    Keys.onReleased: (event) => {
        if (hasSession && !inCorner) event.accepted = session.overlay.key(event.key, false, event.isAutoRepeat, controls.activeFocus)
    }
    // Back from the corner to full size: the screen takes the focus once it shows again.
    Connections {
        target: screen.hasSession ? screen.session.mini : null
        function onInCornerChanged() { if (!screen.inCorner) Qt.callLater(screen.forceActiveFocus) }
    }

    WakeLock { active: screen.hasSession && screen.session.playing }

    Connections {
        target: screen.hasSession ? screen.session.overlay : null
        function onMenuRequested(slot) { screen.openMenu(slot) }
        function onTimingRequested() { screen.openTiming() }
        function onControlsVisibleChanged() { screen.focusFromHiddenControls() }
        function onOverlayVisibleChanged() { screen.focusFromHiddenControls() }
    }
    // Hidden, the row gives the focus back to the screen for good: a control left holding the
    // row's focus would take it again when the row shows, and its slot with it, over the slot
    // the key that showed the row chose.
    function focusFromHiddenControls() {
        if (session.overlay.controlsVisible || !controls.focus) return
        const had = controls.activeFocus
        controls.focus = false
        if (had) forceActiveFocus()
    }

    // The skip button or the up-next card that hides with the keyboard focus gives it back to
    // the screen for good (the screen's scope would hand it straight back to a focus it kept):
    // a hidden control holding it would take the keys, Return among them, meant for the bar.
    function focusFromHidden(item) {
        for (var p = Window.activeFocusItem; p; p = p.parent) {
            if (p !== item) continue
            Window.activeFocusItem.focus = false
            item.focus = false
            forceActiveFocus()
            return
        }
    }

    // Black under the picture: the whole screen, or the corner view's frame.
    Rectangle {
        x: screen.inCorner ? corner.frame.x : 0
        y: screen.inCorner ? corner.frame.y : 0
        width: screen.inCorner ? corner.frame.width : parent.width
        height: screen.inCorner ? corner.frame.height : parent.height
        radius: screen.inCorner ? corner.frame.radius : 0
        visible: !screen.inCorner || corner.frame.visible
        color: "black"
    }

    // Layer 1: the picture; a tap toggles play, a double tap full screen. In the corner it fills
    // the corner view's frame.
    PlayerSurface {
        id: picture
        objectName: "picture"
        readonly property real inset: screen.inCorner ? 2 : 0
        x: (screen.inCorner ? corner.frame.x : 0) + inset
        y: (screen.inCorner ? corner.frame.y : 0) + inset
        width: (screen.inCorner ? corner.frame.width : parent.width) - 2 * inset
        height: (screen.inCorner ? corner.frame.height : parent.height) - 2 * inset
        visible: !screen.inCorner || corner.frame.visible
        source: screen.session ? screen.session.player : null
        TapHandler {
            enabled: !screen.inCorner
            onSingleTapped: if (screen.hasSession) screen.session.overlay.togglePlay()
            onDoubleTapped: if (screen.hasSession) screen.session.overlay.toggleFullscreen()
        }
    }

    // The corner view and the mini window's card.
    PlayerCorner {
        id: corner
        anchors.fill: parent
        visible: screen.inCorner
        session: screen.session
    }

    // Everything else draws only at full size.
    Item {
        id: full
        anchors.fill: parent
        visible: !screen.inCorner

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            hoverEnabled: true
            cursorShape: screen.hasSession && !screen.session.overlay.overlayVisible ? Qt.BlankCursor : Qt.ArrowCursor
            onPositionChanged: if (screen.hasSession) screen.session.overlay.poke()
        }

        // Layer 2: the pause screen.
        PlayerPauseView {
            objectName: "pauseView"
            anchors.fill: parent
            visible: screen.hasSession && screen.session.overlay.pauseShown
            info: screen.hasSession ? screen.session.overlay.pauseView : ({})
        }

        // Layer 3: the fast-play badge.
        Rectangle {
            objectName: "boostBadge"
            visible: screen.hasSession && screen.session.overlay.boosted
            anchors.horizontalCenter: parent.horizontalCenter
            y: 28
            width: badge.implicitWidth + 28; height: 36; radius: 18
            color: VT.black(0.7)
            VtText { id: badge; anchors.centerIn: parent; text: "\u23E9 2\u00D7"; style: T.bold(T.labelLarge); color: "white" }
        }

        // Layer 4: loading.
        Column {
            objectName: "loading"
            anchors.centerIn: parent
            spacing: 18
            visible: screen.session !== null && screen.session.loadingShown

            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                // Held under the pause screen: a paused stream still loading draws nothing.
                running: parent.visible && !(screen.hasSession && screen.session.overlay.pauseShown)
                width: 64
                height: 64
            }

            VtText {
                objectName: "loadingText"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text.length > 0
                text: screen.session ? screen.session.loadingText : ""
                textFormat: Text.PlainText
                color: "white"
                style: T.bodyLarge
            }
        }

        // Layer 5: the controls overlay.
        PlayerControls {
            id: controls
            objectName: "controls"
            anchors.fill: parent
            session: screen.session
            fmt: screen.fmt
            // The subtitles clear the bottom bar while it shows (its margin of 20 and 12 more).
            readonly property real subtitleLift: shown && !screen.inCorner ? bottomBarHeight + 32 : 0
            function liftSubtitles() { if (screen.hasSession) screen.session.liftSubtitles(subtitleLift, height) }
            onSubtitleLiftChanged: liftSubtitles()
            onHeightChanged: liftSubtitles()
        }

        // Layers 6 and 7: the skip button and the up-next card, above the bottom bar while the
        // overlay shows.
        readonly property real cornerBottom: controls.shown ? controls.bottomBarHeight + 40 : 40
        PlayerSkipButton {
            objectName: "skipButton"
            visible: screen.hasSession && !screen.hasError && !screen.session.upNextShown && screen.session.skipText !== ""
            label: screen.hasSession ? screen.session.skipText : ""
            selected: screen.hasSession && screen.session.overlay.slot === "skip" && screen.session.overlay.controlsVisible
            anchors.right: parent.right
            anchors.rightMargin: 40
            y: parent.height - height - full.cornerBottom
            Behavior on y { NumberAnimation { duration: 200 } }
            onActivated: screen.session.overlay.activate("skip")
            onVisibleChanged: if (!visible) screen.focusFromHidden(this)
        }
        PlayerUpNextCard {
            objectName: "upNext"
            visible: screen.hasSession && screen.session.upNextShown
            info: screen.hasSession ? screen.session.upNext : ({})
            selected: screen.hasSession && screen.session.overlay.slot === "skip" && screen.session.overlay.controlsVisible
            anchors.right: parent.right
            anchors.rightMargin: 40
            y: parent.height - height - full.cornerBottom
            Behavior on y { NumberAnimation { duration: 200 } }
            onPlay: screen.session.playNext()
            onCancel: screen.session.cancelUpNext()
            onVisibleChanged: if (!visible) screen.focusFromHidden(this)
        }

        // Layer 8: the title's content warnings at the upper left, made when a film or episode is
        // known to play: their seven seconds start then.
        Loader {
            objectName: "contentWarnings"
            x: 40
            // Under the top bar while it shows, never over Back and the title.
            y: controls.shown && !screen.inCorner ? controls.topBarBottom + 16 : 28
            Behavior on y { NumberAnimation { duration: 200 } }
            active: screen.hasSession && screen.session.warningsShown
            sourceComponent: ContentWarnings { meta: screen.session.titleMeta }
        }

        // Layer 9: the stream information panel.
        StreamInfoPanel {
            objectName: "infoPanel"
            visible: screen.hasSession && screen.session.overlay.infoShown
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 28
            rows: screen.hasSession ? screen.session.overlay.infoRows : []
            title: screen.route ? screen.route.title : ""
            onCloseRequested: screen.session.overlay.toggleInfo()
        }

        // Layer 11: the note.
        Rectangle {
            objectName: "note"
            visible: screen.hasSession && screen.session.overlay.note !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            y: 76
            width: Math.min(noteText.implicitWidth + 36, parent.width - 80); height: 40; radius: 20
            color: VT.black(0.78)
            VtText {
                id: noteText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 36)
                text: screen.hasSession ? screen.session.overlay.note : ""
                textFormat: Text.PlainText
                color: "white"
                style: T.semi(T.labelLarge)
            }
        }

        // Layer 12: the error view.
        PlayerErrorView {
            objectName: "errorView"
            anchors.fill: parent
            visible: screen.hasError
            line: screen.hasSession ? screen.session.errorLine : ""
            onBack: screen.session.exit()
        }

    }

    // A route for an outside player: that program plays, and its own screen shows here.
    Loader {
        objectName: "externalLoader"
        anchors.fill: parent
        focus: active
        active: screen.route !== null && screen.route.external !== ""
        sourceComponent: ExternalPlayerScreen { route: screen.route }
    }

    // The menus and the Timing dialog.
    PlayerMenu {
        id: menu
        objectName: "menu"
        property string slot
        // Where the focus goes back when the menu closes: the button that opened it, or the
        // screen when the remote's selection opened it.
        property Item returnTo: null
        onChosen: (index) => screen.session.tracks.choose(slot, rows[index])
        onDismissed: screen.session.overlay.setDialogOpen(false)
        onClosed: if (returnTo) returnTo.forceActiveFocus(Qt.PopupFocusReason)
    }

    function openMenu(slot) {
        if (!hasSession) return
        menu.slot = slot
        menu.rows = session.tracks.menuRows(slot)
        menu.mark = session.tracks.menuMark(slot)
        const button = controls.buttons[slot]
        const at = button ? button.mapToItem(screen, 0, 0) : Qt.point(width - 340, height - 200)
        menu.x = Math.max(8, Math.min(width - menu.width - 8, at.x + (button ? button.width / 2 : 0) - menu.width / 2))
        menu.y = Math.max(8, at.y - menu.height - 12)
        const control = controls.controlOf(slot)
        menu.returnTo = control && controls.activeFocus ? control : screen
        session.overlay.setDialogOpen(true)
        menu.open()
    }

    VtDialogHost {
        id: dialogs
        readonly property QtObject popup: QtObject {
            function close() { dialogs.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
    }
    Component { id: timing; PlayerTimingDialog {} }
    PlayerExternalControl { session: screen.session; dialogs: dialogs }
    // What other features add beside the screen (casting, the watch party).
    PlayerExtensionLayer { session: screen.session; dialogs: dialogs; focusNode: screen; route: screen.route }
    function openTiming() {
        if (!hasSession) return
        session.overlay.setDialogOpen(true)
        dialogs.show(timing, { session: session, offerSync: session.tracks.canAutoSync() }, function(result) {
            if (!screen.hasSession) return
            session.overlay.setDialogOpen(false)
            if (result === "sync") session.tracks.autoSync()
        })
    }
}
