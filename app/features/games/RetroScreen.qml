import QtQuick
import Vantrel

// The retro section: waiting, the missing player, the set-up, the home or the library, with the
// banner of a running, downloading or failed game over the last two. It answers Back, the
// remote commands and typed keys while its route is on top, and owns the dialogs.
FocusScope {
    id: screen
    objectName: "retroScreen"
    property QtObject route: null
    readonly property alias model: retro
    readonly property alias dialogs: host
    // The screen as its views' components name it (their own `screen` would shadow the id).
    readonly property Item owner: screen
    // The room the pad's hint bar takes at the bottom while a pad is in use: the views' lists
    // end above it, so it never covers a tile.
    readonly property real hintClearance: RemoteInput.padHintRoom

    RetroScreenModel {
        id: retro
        route: screen.route
        onGameDialogRequested: (id) => screen.openGame(id)
        onSettleRequested: screen.settle()
    }
    CouchKeys.remote.target: retro
    CouchKeys.remote.enabled: !Shell.popupOpen
    CouchKeys.back.onActivated: {
        var library = body.item && body.item.detailsFocused !== undefined ? body.item : null
        CouchKeys.back.accepted = retro.onBack(library ? library.detailsFocused : false)
    }
    Keys.onPressed: screen.settle()
    // A real keyboard types into the library's search, never under an open dialog.
    readonly property QtObject typedKeys: host.open ? null : retro
    // The view's scrolling ends before the focus moves (the home glides its rows).
    function settle() { if (body.item && body.item.settle) body.item.settle() }

    // The dialogs of the section, each over the screen.
    function openGame(id) { host.show(gameDialog, { gameId: id, screen: screen }) }
    function openFolders() { host.show(foldersDialog, {}) }
    function openPlayTime() { host.show(statsDialog, {}) }
    function openProfile() { host.show(profileDialog, {}) }
    function openSettings() {
        var route = Nav.route(RouteKind.retroSettings, { page: 0 })
        if (route) Nav.push(route)
    }
    // Asks for a save slot of the game: done(slot) with the slot picked, or done(undefined).
    property var slotDone: null
    function pickSlot(gameId, done) {
        screen.slotDone = done
        slots.fetch(gameId)
    }
    function slotAnswer(slot) {
        var done = screen.slotDone
        screen.slotDone = null
        if (done) done(slot)
    }
    // The library's "Load save": a picked slot starts the game from it.
    function loadSave(gameId) {
        pickSlot(gameId, function(slot) { if (slot !== undefined && slot !== null) retro.quickPlay(gameId, slot) })
    }
    SlotPicker {
        id: slots
        onReady: (list, focusIndex) => host.show(loadDialog, { slots: list, focusIndex: focusIndex },
                                                 function(slot) { screen.slotAnswer(slot) })
        onEmpty: host.show(noSaveDialog, {}, function() { screen.slotAnswer(undefined) })
        onFailed: screen.slotAnswer(undefined)
    }

    // The backdrop of the views without a background of their own.
    Rectangle {
        anchors.fill: parent
        visible: retro.view !== "home" && retro.view !== "library"
        gradient: Gradient {
            GradientStop { position: 0; color: VT.bg }
            GradientStop { position: 1; color: Qt.darker(VT.bg, 1.6) }
        }
    }

    Loader {
        id: body
        objectName: "retroBody"
        // The running game's banner gets a strip of its own below the rows, so Down from the
        // last row reaches its buttons.
        anchors {
            left: parent.left; right: parent.right; top: parent.top
            bottom: banner.visible ? banner.top : parent.bottom
            bottomMargin: banner.visible ? 16 : 0
        }
        focus: !host.open
        sourceComponent: ({ loading: loadingView, missing: missingView, setup: setupView,
                            home: homeView, library: libraryView })[retro.view]
    }

    Component {
        id: loadingView
        Item {
            objectName: "retroLoading"
            VtIcon {
                anchors.centerIn: parent
                name: "refresh"
                size: 40
                color: VT.textDim
                RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
            }
        }
    }
    Component {
        id: missingView
        Item {
            objectName: "retroMissing"
            Column {
                anchors.centerIn: parent
                width: Math.min(640, parent.width - 80)
                spacing: 12
                VtIcon { name: "info"; size: 40; color: VT.coral }
                VtText { text: "The game player is missing"; style: T.bold(T.titleLarge) }
                VtText {
                    width: parent.width
                    text: "This copy of Vantrel was built without its game player. Reinstall Vantrel to play retro games."
                    style: T.bodyMedium
                    color: VT.textDim
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
    Component { id: setupView; RetroSetup { onBack: retro.back(); onChooseFolder: folders.addFolder() } }
    Component { id: homeView; RetroHome { model: retro.home; screen: owner } }
    Component { id: libraryView; RetroLibrary { model: retro.library; screen: owner } }

    FoldersModel { id: folders }

    RetroBanner {
        id: banner
        objectName: "retroBanner"
        model: retro.banner
        visible: (retro.view === "home" || retro.view === "library") && retro.banner.kind !== ""
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 28 + screen.hintClearance }
        width: Math.min(900, parent.width - 80)
    }

    Component { id: gameDialog; GameDialog {} }
    Component { id: loadDialog; LoadGameDialog {} }
    Component { id: noSaveDialog; NoSaveDialog {} }
    Component { id: foldersDialog; FoldersDialog {} }
    Component { id: statsDialog; PlayStatsDialog {} }
    Component { id: profileDialog; ProfileDialog {} }

    VtDialogHost {
        id: host
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }
}
