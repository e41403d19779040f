import QtQuick
import Vantrel

// The pause menu of a running game over its dimmed picture: two rows of tiles, and under them
// the hint, the slot grid (save, load) or the disc list. Back leaves a slot or disc view for
// the menu, with the focus on the tile that opened it, and resumes the game from the menu.
FocusScope {
    id: screen
    objectName: "retroPauseScreen"
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : Nav.top
    readonly property alias model: pause
    readonly property alias dialogs: host
    readonly property var slots: pause.slotModel

    RetroPauseModel { id: pause; route: screen.route }

    Component.onCompleted: pause.start()
    CouchKeys.back.onActivated: {
        var left = pause.back()
        screen.focusTileOf(left)
        CouchKeys.back.accepted = left !== ""
    }

    // By the slots' mode: the menu tile that opens it (Back from the mode returns there), and
    // the view whose first entry takes the focus when it opens.
    readonly property var modeTiles: ({ save: saveTile, load: loadTile, disc: discTile })
    readonly property var modeViews: ({ save: slotGrid, load: slotGrid, disc: discList })
    function focusTileOf(mode) {
        var tile = modeTiles[mode]
        if (tile) tile.forceActiveFocus()
    }
    // The first slot or disc entry takes the focus once its view is drawn.
    function focusFirst(mode) {
        Qt.callLater(function() {
            var view = screen.modeViews[mode]
            if (view && view.firstEntry) view.firstEntry.forceActiveFocus()
        })
    }
    function show(mode) {
        slots.show(mode)
        focusFirst(mode)
    }
    function showDiscs() {
        slots.setMode("disc")
        focusFirst("disc")
    }
    function pickDisc(index) {
        if (!pause.pickDisc(index)) return
        host.show(discDialog, { index: index }, function(yes) { if (yes === true) pause.changeDisc(index) })
    }
    function quit() {
        host.show(quitDialog, {}, function(yes) { if (yes === true) pause.quit() })
    }

    Rectangle { anchors.fill: parent; color: VT.bg }
    Image {
        id: shot
        objectName: "pauseScreenshot"
        anchors.fill: parent
        visible: pause.screenshot !== "" && status === Image.Ready
        // Read and decoded as the screen is made, so its first frame holds the picture.
        asynchronous: false
        cache: false
        smooth: false
        fillMode: Image.PreserveAspectFit
        opacity: 0.45
        source: pause.screenshot !== "" ? "file:" + pause.screenshot : ""
    }
    GameArt {
        anchors.fill: parent
        visible: !shot.visible && pause.known
        game: pause.game
        snapshot: true
        fit: Image.PreserveAspectCrop
        opacity: 0.2
    }
    Rectangle { anchors.fill: parent; color: VT.black(0.35) }

    // The card: the dialogs' look, its content scrolling when taller than the window allows.
    // The slots' message sits under the scrolling part, inside the card, so a save's or a load's
    // answer is always read whole however far the slots are scrolled.
    Rectangle {
        id: card
        objectName: "pauseCard"
        anchors.centerIn: parent
        width: Math.min(860, screen.width - 48)
        height: Math.min(body.implicitHeight + 48 + messageBand.height, screen.height - 48)
        radius: 22
        color: VT.dialog
        border.width: 1
        border.color: VT.white(0.09)
        Flickable {
            id: scroller
            objectName: "pauseScroller"
            // 12 of the card's 24-unit padding lie inside the scrolling part, so a focused
            // tile's or slot's grown ring is drawn whole at the edges of the clip.
            x: 12
            y: 12
            width: card.width - 24
            height: card.height - 24 - messageBand.height
            contentHeight: body.implicitHeight + 24
            clip: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            readonly property real keepInViewMargin: 40
            // The message's band takes room from the bottom: the focused slot stays in view.
            onHeightChanged: if (screen.Window.activeFocusItem) FocusNav.keepInView(screen.Window.activeFocusItem)
            Column {
                id: body
                x: 12
                y: 12
                width: scroller.width - 24
                spacing: 14
                Item {
                    width: parent.width
                    height: heading.implicitHeight
                    Column {
                        id: heading
                        width: parent.width - systemText.implicitWidth - 16
                        Eyebrow { text: "Paused"; color: VT.coral }
                        VtText {
                            objectName: "pauseTitle"
                            width: parent.width
                            text: pause.title
                            style: T.bold(T.headlineSmall)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    VtText {
                        id: systemText
                        objectName: "pauseSystem"
                        visible: pause.known
                        anchors { right: parent.right; bottom: parent.bottom }
                        text: pause.known ? pause.systemName : ""
                        style: T.labelMedium
                        color: VT.textDim
                    }
                }
                Row {
                    id: firstRow
                    width: parent.width
                    spacing: 10
                    readonly property real tileWidth: (width - spacing * 3) / 4
                    PauseTile { id: resumeTile; objectName: "tileResume"; width: firstRow.tileWidth; label: "Resume"; icon: "play"; autofocus: true; onActivated: pause.resume() }
                    PauseTile { id: saveTile; objectName: "tileSave"; width: firstRow.tileWidth; label: "Save"; icon: "save"; selected: slots.mode === "save"; onActivated: screen.show("save") }
                    PauseTile { id: loadTile; objectName: "tileLoad"; width: firstRow.tileWidth; label: "Load"; icon: "restore"; selected: slots.mode === "load"; onActivated: screen.show("load") }
                    PauseTile { objectName: "tileCheats"; width: firstRow.tileWidth; label: "Cheats"; icon: "wand"; onActivated: pause.openCheats() }
                }
                Row {
                    id: secondRow
                    width: parent.width
                    spacing: 10
                    readonly property int count: pause.discLabel !== "" ? 6 : 5
                    readonly property real tileWidth: (width - spacing * (count - 1)) / count
                    PauseTile { id: discTile; objectName: "tileDisc"; visible: pause.discLabel !== ""; width: secondRow.tileWidth; label: pause.discLabel; icon: "album"; selected: slots.mode === "disc"; onActivated: screen.showDiscs() }
                    PauseTile { objectName: "tileFastForward"; width: secondRow.tileWidth; label: "Fast-forward"; icon: "fastForward"; onActivated: pause.fastForward() }
                    PauseTile { objectName: "tileStats"; width: secondRow.tileWidth; label: pause.stats ? "Stats on" : "Stats off"; icon: "stats"; selected: pause.stats; onActivated: pause.toggleStats() }
                    PauseTile { objectName: "tileOptions"; width: secondRow.tileWidth; label: "Emulator options"; icon: "chip"; onActivated: pause.openOptions() }
                    PauseTile { objectName: "tileSettings"; width: secondRow.tileWidth; label: "Settings"; icon: "sliders"; onActivated: pause.openSettings() }
                    PauseTile { objectName: "tileQuit"; width: secondRow.tileWidth; label: "Quit"; icon: "power"; onActivated: screen.quit() }
                }
                VtText {
                    objectName: "pauseHint"
                    visible: slots.mode === "menu"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Back resumes the game."
                    style: T.bodyMedium
                    color: VT.textDim
                }
                PauseSlotGrid {
                    id: slotGrid
                    visible: slots.mode === "save" || slots.mode === "load"
                    width: parent.width
                    slots: screen.slots
                }
                PauseDiscList {
                    id: discList
                    visible: slots.mode === "disc"
                    width: parent.width
                    entries: pause.discEntries
                    onPicked: (index) => screen.pickDisc(index)
                }
            }
        }
        Item {
            id: messageBand
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 24; rightMargin: 24; bottomMargin: 20 }
            readonly property bool shown: slotGrid.visible && slots.message !== ""
            height: shown ? message.implicitHeight + 8 : 0
            VtText {
                id: message
                objectName: "slotMessage"
                visible: messageBand.shown
                anchors.bottom: parent.bottom
                width: parent.width
                text: slots.message
                style: T.bodyMedium
                color: VT.coral
                wrapMode: Text.WordWrap
            }
        }
    }

    Component {
        id: quitDialog
        VtDialog {
            id: quitBox
            objectName: "quitDialog"
            property var dialogHost
            dialogWidth: 480
            VtText { width: parent.width; text: pause.quitTitle; style: T.bold(T.titleLarge); wrapMode: Text.WordWrap }
            VtText { width: parent.width; text: "Anything since your last save is lost. The game's own saves are kept."; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.WordWrap }
            Row {
                anchors.right: parent.right
                spacing: 10
                PillButton { objectName: "quitCancel"; autofocus: true; title: "Cancel"; onActivated: quitBox.dialogHost.close(false) }
                PillButton { objectName: "quitConfirm"; primary: true; icon: "power"; title: "Quit game"; onActivated: quitBox.dialogHost.close(true) }
            }
        }
    }
    Component {
        id: discDialog
        VtDialog {
            id: discBox
            objectName: "discDialog"
            property var dialogHost
            property int index: 0
            dialogWidth: 520
            VtText { objectName: "discQuestion"; width: parent.width; text: pause.discQuestion(discBox.index); style: T.bold(T.titleLarge) }
            VtText { width: parent.width; text: "Only change discs when the game asks you to. Changing early mixes up the game. Pick the old disc again, or load a save, to fix it."; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.WordWrap }
            Row {
                anchors.right: parent.right
                spacing: 10
                PillButton { objectName: "discCancel"; autofocus: true; title: "Cancel"; onActivated: discBox.dialogHost.close(false) }
                PillButton { objectName: "discConfirm"; primary: true; icon: "album"; title: pause.discChoice(discBox.index); onActivated: discBox.dialogHost.close(true) }
            }
        }
    }

    VtDialogHost {
        id: host
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }
}
