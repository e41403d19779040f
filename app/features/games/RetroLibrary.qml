import QtQuick
import Qt5Compat.GraphicalEffects
import Vantrel

// The game library: the header (Home, "My games", search, sort, the dialogs' buttons and the
// clock) over the systems rail or the search column, the grid of the tab's games and the
// details panel of the selected one; the empty-library panel when there are no games.
FocusScope {
    id: library
    objectName: "retroLibrary"
    property var model
    property Item screen
    readonly property bool detailsFocused: details.activeFocus
    readonly property var selected: model.selected

    // The grid follows the model's requests once the view has laid out the change: back at its
    // top after a tab change, then scrolled to the tile asked to take the focus (which takes it
    // as soon as it is built).
    property bool toTop: false
    function settle() {
        if (library.toTop) {
            library.toTop = false
            grid.contentY = grid.originY
        }
        var index = library.model.grid.indexOf(library.model.focusTile)
        if (index < 0) return
        grid.forceLayout()
        grid.positionViewAtIndex(index, GridView.Contain)
    }
    Connections {
        target: library.model
        function onTabSet() { library.toTop = true; Qt.callLater(library.settle) }
        function onFocusTileChanged() { if (library.model.focusTile !== "") Qt.callLater(library.settle) }
        function onPlayFocusRequested() { playButton.forceActiveFocus() }
        function onFocusKeyboard() { Qt.callLater(library.focusKeyboard) }
        function onFocusSearchButton() { Qt.callLater(library.focusSearchButton) }
    }
    function focusKeyboard() { if (keyboard.firstKey) keyboard.firstKey.forceActiveFocus() }
    function focusSearchButton() { searchButton.forceActiveFocus() }
    Component.onCompleted: Qt.callLater(library.settle)

    HomeBackground { id: backdrop; anchors.fill: parent; game: library.selected; veil: 0.35 }

    // The header.
    Item {
        id: header
        x: 40
        y: 20
        width: parent.width - 80
        height: 56
        Row {
            spacing: 14
            anchors.verticalCenter: parent.verticalCenter
            RoundIconButton {
                id: homeButton
                objectName: "headerHome"
                anchors.verticalCenter: parent.verticalCenter
                icon: "back"
                label: "Home"
                onActivated: library.model.homeButton()
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                VtText { text: "My games"; style: T.extra(T.headlineSmall) }
                VtText { objectName: "libraryHeaderLine"; text: library.model.headerLine; style: T.labelMedium; color: VT.textDim }
            }
            PillButton {
                id: searchButton
                objectName: "headerSearch"
                anchors.verticalCenter: parent.verticalCenter
                visible: library.model.hasGames
                title: library.model.searchLabel
                icon: library.model.searchOpen ? "close" : "search"
                width: Math.min(implicitWidth, 200 + 36)
                onActivated: library.model.toggleSearch()
            }
            ChipButton {
                objectName: "headerSort"
                anchors.verticalCenter: parent.verticalCenter
                visible: library.model.hasGames && library.model.sortShown
                label: library.model.sortLabel
                onActivated: library.model.cycleSort()
            }
        }
        Row {
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            spacing: 12
            RoundIconButton { objectName: "headerPlayTime"; icon: "timing"; label: "Play time"; onActivated: library.screen.openPlayTime() }
            RoundIconButton { objectName: "headerProfile"; icon: "info"; label: "Profile"; onActivated: library.screen.openProfile() }
            RoundIconButton { objectName: "headerFolders"; icon: "folder"; label: "ROM folders"; onActivated: library.screen.openFolders() }
            RoundIconButton { objectName: "headerSettings"; icon: "sliders"; label: "Settings"; onActivated: library.screen.openSettings() }
            VtText { anchors.verticalCenter: parent.verticalCenter; text: library.screen.model.clock; style: T.bold(T.titleSmall) }
        }
    }

    // The empty library.
    FocusScope {
        id: empty
        objectName: "retroEmpty"
        visible: !library.model.hasGames
        x: 40
        anchors { top: header.bottom; topMargin: 24 }
        width: Math.min(640, parent.width - 80)
        height: emptyColumn.implicitHeight
        Column {
            id: emptyColumn
            width: parent.width
            spacing: 12
            VtIcon { name: library.model.scanning ? "refresh" : "search"; size: 32; color: library.model.scanning ? VT.textDim : VT.coral }
            VtText {
                objectName: "emptyTitle"
                width: parent.width
                text: library.model.emptyTitle
                wrapMode: Text.WordWrap
                style: T.bold(T.titleLarge)
            }
            VtText {
                objectName: "emptyHint"
                width: parent.width
                text: library.model.emptyHint
                style: T.bodyMedium
                color: VT.textDim
                wrapMode: Text.WordWrap
            }
            PillButton {
                id: emptyFolders
                objectName: "emptyFolders"
                visible: !library.model.scanning
                primary: true
                autofocus: true
                title: "ROM folders"
                icon: "folder"
                onActivated: library.screen.openFolders()
            }
        }
    }

    Item {
        id: body
        visible: library.model.hasGames
        anchors { top: header.bottom; topMargin: 16; left: parent.left; leftMargin: 40; right: parent.right; rightMargin: 40; bottom: parent.bottom
                  bottomMargin: library.screen ? library.screen.hintClearance : 0 }

        // The systems rail.
        FocusScope {
            id: rail
            objectName: "retroRail"
            visible: !library.model.searchOpen
            width: visible ? 250 : 0
            height: parent.height
            ListView {
                id: railList
                anchors.fill: parent
                clip: true
                spacing: 2
                keyNavigationEnabled: false
                // By count, so a new state keeps the chips (and the focus on one of them).
                readonly property var rows: library.model.tabs
                model: rows.length
                delegate: Column {
                    id: chipSlot
                    required property int index
                    readonly property var tab: railList.rows[index] || ({})
                    width: ListView.view.width
                    spacing: 4
                    VtText {
                        visible: !!chipSlot.tab.firstSystem
                        height: visible ? implicitHeight + 10 : 0
                        verticalAlignment: Text.AlignBottom
                        leftPadding: 12
                        text: "SYSTEMS"
                        style: T.spaced(T.bold(T.labelSmall), 2)
                        color: VT.muted
                    }
                    FocusSurface {
                        id: chip
                        objectName: "retroTab_" + chipSlot.tab.id
                        width: parent.width
                        height: 38
                        radius: 10
                        containerColor: chipSlot.tab.current ? VT.white(0.85) : "transparent"
                        focusedContainerColor: "white"
                        ringColor: "transparent"
                        clipContent: false
                        readonly property bool dark: chip.activeFocus || !!chipSlot.tab.current
                        onActivated: library.model.setTab(chipSlot.tab.id, true)
                        VtIcon {
                            visible: !chipSlot.tab.isSystem
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: chipSlot.tab.icon || ""
                            size: 16
                            color: chip.dark ? "black" : VT.textDim
                        }
                        Rectangle {
                            visible: !!chipSlot.tab.isSystem
                            x: 15
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10; height: 10; radius: 5
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: chipSlot.tab.colorA || "white" }
                                GradientStop { position: 1; color: chipSlot.tab.colorB || "white" }
                            }
                        }
                        VtText {
                            x: 38
                            width: parent.width - 38 - 44
                            anchors.verticalCenter: parent.verticalCenter
                            text: chipSlot.tab.label || ""
                            elide: Text.ElideRight
                            style: T.bodyMedium
                            color: chip.dark ? "black" : VT.textDim
                        }
                        VtText {
                            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                            text: "" + (chipSlot.tab.count || 0)
                            style: T.labelMedium
                            color: chip.dark ? "black" : VT.muted
                        }
                    }
                }
            }
        }

        // The search column.
        FocusScope {
            id: searchColumn
            objectName: "retroSearchColumn"
            visible: library.model.searchOpen
            width: visible ? 282 : 0
            height: parent.height
            Column {
                width: parent.width
                spacing: 16
                QueryLine {
                    objectName: "retroQuery"
                    width: parent.width
                    text: library.model.query
                    placeholder: library.model.queryHint
                    active: searchColumn.activeFocus
                }
                OnScreenKeyboard {
                    id: keyboard
                    focus: true
                    onTyped: (c) => library.model.type(library.model.query + c)
                    onDeleted: library.model.deleteLast()
                    onCleared: library.model.type("")
                }
                VtText { objectName: "retroCount"; text: library.model.countLine; style: T.labelLarge; color: VT.textDim }
                VtText {
                    width: parent.width
                    text: "Type with the keys above or your keyboard. Back closes the search."
                    style: T.bodySmall
                    color: VT.muted
                    wrapMode: Text.WordWrap
                }
            }
        }

        // The grid, or the no-match text.
        Item {
            id: middle
            anchors { left: library.model.searchOpen ? searchColumn.right : rail.right; right: details.left; top: parent.top; bottom: parent.bottom }
            readonly property var layout: library.model.gridFor(width)
            Column {
                objectName: "retroNoMatch"
                visible: library.model.noMatch
                x: 28; y: 20
                width: parent.width - 52
                spacing: 8
                VtText { objectName: "noMatchTitle"; width: parent.width; text: library.model.noMatchTitle; style: T.bold(T.titleLarge); wrapMode: Text.WordWrap }
                VtText { objectName: "noMatchHint"; text: library.model.noMatchHint; style: T.bodyMedium; color: VT.textDim }
            }
            VtGridView {
                id: grid
                objectName: "retroGrid"
                visible: !library.model.noMatch
                anchors.fill: parent
                leftMargin: 28
                // Each cell carries its 14 of spacing at its right, the last one too.
                rightMargin: 24 - 14
                topMargin: 10
                bottomMargin: 96
                clip: true
                cellWidth: middle.layout.tile + 14
                cellHeight: middle.layout.pitch
                // The focus keeps half the next row in view, so the arrows find its tiles.
                readonly property real keepInViewMargin: middle.layout.pitch / 2
                model: library.model.grid
                delegate: Item {
                    id: cell
                    required property string key
                    required property var entry
                    readonly property Item surface: tile
                    width: grid.cellWidth
                    height: grid.cellHeight
                    readonly property bool isSelected: library.model.selectedId === cell.key
                    readonly property real side: middle.layout.tile
                    // The model asks for this tile's focus (opening, a tab, Back from the details).
                    readonly property bool wanted: library.model.focusTile === cell.key
                    function claim() { if (cell.wanted) tile.forceActiveFocus() }
                    onWantedChanged: Qt.callLater(cell.claim)
                    Component.onCompleted: if (cell.wanted) Qt.callLater(cell.claim)
                    FocusSurface {
                        id: tile
                        objectName: "retroTile_" + cell.key
                        width: cell.side
                        height: cell.side
                        radius: 10
                        focusedScale: 1.06
                        ringColor: "white"
                        ringWidth: 3
                        // No glow: its six rings cost a software renderer more than the rest of
                        // the tile each frame; the ring and the zoom show the focus.
                        glow: false
                        handlesQuickAction: true
                        // A click selects (a second one within 450 ms plays); OK selects and
                        // moves to Play.
                        tapFocuses: true
                        // Everything inside fits: uncut, the tiles share their draw batches.
                        clipContent: false
                        onActiveFocusChanged: if (activeFocus) { library.model.select(cell.key); library.model.tileFocused(cell.key) }
                        onActivated: library.model.choose(cell.key)
                        onTapped: library.model.click(cell.key)
                        onQuickAction: library.model.play(cell.key)
                        onSecondaryClicked: { library.model.select(cell.key); library.model.showGame(cell.key) }
                        GameArt {
                            anchors.fill: parent
                            anchors.margins: 10
                            game: cell.entry
                            fit: Image.PreserveAspectFit
                            radius: 3
                        }
                        Rectangle {
                            visible: !!cell.entry.completed
                            anchors { top: parent.top; right: parent.right; margins: 6 }
                            width: 24; height: 24; radius: 12
                            color: VT.black(0.7)
                            VtIcon { anchors.centerIn: parent; name: "star"; size: 14; color: VT.coral }
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: tile.radius
                            color: "transparent"
                            border.width: 3
                            border.color: "#107C10"
                            opacity: cell.isSelected && !tile.active ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 160 } }
                        }
                    }
                    VtText {
                        y: cell.side + 6
                        width: cell.side
                        text: cell.entry.title || ""
                        style: T.bold(T.labelLarge)
                        color: tile.active || cell.isSelected ? "white" : VT.textDim
                        elide: Text.ElideRight
                    }
                    VtText {
                        y: cell.side + 26
                        width: cell.side
                        text: cell.entry.subtitle || ""
                        style: T.labelSmall
                        color: VT.muted
                        elide: Text.ElideRight
                    }
                }
            }
        }

        // The details panel.
        FocusScope {
            id: details
            objectName: "retroDetails"
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom; bottomMargin: 24 }
            width: Math.max(360, Math.min(520, library.width * 0.27))
            readonly property var game: library.selected
            readonly property bool hasGame: !!(game && game.id)
            // A blurred copy of the backdrop behind the panel, in the panel's rounded shape. The
            // backdrop changes only with the selected game, so the copy and its blur are
            // redrawn then and not each frame; the software scene graph draws no effects, and
            // there the panel's own fill stands alone.
            Item {
                id: frosted
                objectName: "detailsBlur"
                anchors.fill: parent
                visible: backdrop.shaders
                ShaderEffectSource {
                    id: behind
                    anchors.fill: parent
                    visible: false
                    sourceItem: backdrop
                    sourceRect: Qt.rect(details.mapToItem(backdrop, 0, 0).x, details.mapToItem(backdrop, 0, 0).y, details.width, details.height)
                    live: true
                }
                FastBlur {
                    id: blurred
                    anchors.fill: parent
                    visible: false
                    source: behind
                    radius: 24
                }
                Rectangle { id: shape; anchors.fill: parent; radius: 18; visible: false }
                OpacityMask { anchors.fill: parent; source: blurred; maskSource: shape }
            }
            // A faint light gradient, brighter at the top, and a thin light border.
            Rectangle {
                anchors.fill: parent
                radius: 18
                gradient: Gradient {
                    GradientStop { position: 0; color: VT.white(0.09) }
                    GradientStop { position: 1; color: VT.white(0.04) }
                }
                border.width: 1
                border.color: VT.white(0.1)
            }
            VtText {
                visible: !details.hasGame
                anchors.centerIn: parent
                text: "Choose a game to see it here."
                color: VT.textDim
            }
            Column {
                id: panel
                visible: details.hasGame
                x: 20; y: 20
                width: parent.width - 40
                spacing: 10
                readonly property real pictureHeight: Math.max(0, Math.min(panel.width * 0.75, details.height - 40 - 360))
                Item {
                    visible: panel.pictureHeight >= 80
                    width: parent.width
                    height: visible ? panel.pictureHeight : 0
                    clip: true
                    GameArt {
                        anchors.fill: parent
                        game: details.game || ({})
                        snapshot: true
                        pixelated: true
                        radius: 12
                    }
                }
                Row {
                    spacing: 10
                    Rectangle {
                        height: badge.implicitHeight + 8
                        width: badge.implicitWidth + 14
                        radius: 6
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Qt.lighter(details.game.colorA || "#4A2A7A", 1.12) }
                            GradientStop { position: 1; color: Qt.lighter(details.game.colorB || "#2A1A40", 1.12) }
                        }
                        VtText {
                            id: badge
                            anchors.centerIn: parent
                            text: (details.game.systemName || "").toUpperCase()
                            style: T.spaced(T.extra(T.labelSmall), 1.5)
                            color: "white"
                        }
                    }
                    VtText { visible: !!details.game.year; text: "" + (details.game.year || ""); style: T.labelLarge; color: VT.textDim }
                    VtText { visible: !!details.game.completed; text: "Completed"; style: T.bold(T.labelLarge); color: VT.coral }
                }
                VtText {
                    objectName: "detailsTitle"
                    width: parent.width
                    text: details.game.title || ""
                    style: T.extra(T.headlineSmall)
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                VtText {
                    visible: text !== ""
                    width: parent.width
                    text: details.game.people || ""
                    style: T.bodyMedium
                    color: VT.textDim
                    elide: Text.ElideRight
                }
                Row {
                    spacing: 16
                    VtText {
                        objectName: "detailsPlayed"
                        text: details.game.sessions > 0 ? details.game.playedFor || "" : "Not played yet"
                        style: T.labelLarge
                        color: details.game.sessions > 0 ? VT.textDim : VT.coral
                    }
                    VtText {
                        visible: details.game.sessions > 0
                        text: details.game.lastPlayedText || ""
                        style: T.labelLarge
                        color: VT.textDim
                    }
                }
                Flow {
                    width: parent.width
                    spacing: 10
                    PillButton {
                        id: playButton
                        objectName: "retroPlay"
                        primary: true
                        title: "Play"
                        icon: "play"
                        onActivated: library.model.play(details.game.id)
                        Keys.onLeftPressed: library.model.backToGrid()
                    }
                    PillButton {
                        objectName: "retroLoadSave"
                        title: "Load save"
                        icon: "rewind"
                        onActivated: library.screen.loadSave(details.game.id)
                    }
                    PillButton {
                        objectName: "retroComplete"
                        title: details.game.completed ? "Completed" : "Mark completed"
                        icon: "star"
                        onActivated: library.model.toggleCompleted(details.game.id)
                    }
                }
                VtText {
                    objectName: "detailsDescription"
                    width: parent.width
                    height: Math.max(0, details.height - 40 - y)
                    clip: true
                    text: details.game.description || ""
                    style: T.bodyMedium
                    color: VT.textDim
                    wrapMode: Text.WordWrap
                    lineHeight: 1.3
                }
            }
        }
    }
}
