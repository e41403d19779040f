import QtQuick
import Vantrel

// The console-style home: over the blurred snapshot of the selected game a top bar, the game's
// title and facts, then a row led by one big tile of the last game played (nine games and "My
// games"), one row per system (18 tiles and "See all" or "Open") and the completed games. A
// tile plays its game with one press; the focus makes its game the selected one.
FocusScope {
    id: home
    objectName: "retroHome"
    property var model
    property Item screen

    readonly property real bigSide: Math.max(200, Math.min(360, 0.32 * height))
    readonly property real side: Math.max(120, Math.min(190, 0.17 * height))
    readonly property real smallSide: (bigSide - 12) / 2

    HomeBackground { anchors.fill: parent; game: home.model.game }

    // The focus handler of every tile: its game becomes the selected one, and every list that
    // holds it glides so that it sits 4 % from the list's leading edge (the next row then shows,
    // for the arrows to reach). Down the page it is the tile's whole row that comes there, its
    // heading with it.
    function focused(tile, game) {
        if (game) home.model.setGame(game.id)
        for (var view = tile.parent; view; view = view.parent) {
            if (view.glideTo === undefined) continue
            if (view.orientation === ListView.Horizontal) {
                var at = tile.mapToItem(view.contentItem, 0, 0)
                view.glideTo(home.model.leadingOffset(at.x, view.width, view.originX, view.contentWidth, view.leftMargin, view.rightMargin))
            } else {
                var row = tile
                while (row.parent && row.parent !== view.contentItem) row = row.parent
                view.glideTo(home.model.leadingOffset(row.y, view.height, view.originY, view.contentHeight, view.topMargin, view.bottomMargin))
            }
        }
    }
    // A list that glides to an offset over 220 ms. The offset is in place at once for whoever
    // reads it (the focus keeps a control in view only when it isn't); the animation then owns
    // the drawn position from where it was.
    component GlidingList: ListView {
        id: glider
        // Whether a glide is under way: until it ends, the drawn position is the animation's.
        readonly property alias glideRunning: glide.running
        function glideTo(offset) {
            var horizontal = glider.orientation === ListView.Horizontal
            var from = horizontal ? glider.contentX : glider.contentY
            if (Math.abs(offset - from) < 0.5) return
            if (horizontal) glider.contentX = offset; else glider.contentY = offset
            glide.property = horizontal ? "contentX" : "contentY"
            glide.from = from
            glide.to = offset
            glide.restart()
            home.gliding.push(glider)
        }
        function settle() { if (glide.running) glide.complete() }
        NumberAnimation { id: glide; target: glider; duration: 220; easing.type: Easing.OutCubic }
    }
    // The lists gliding now. The focus moves by where controls are drawn, so a move first brings
    // every glide to its end: the next press is judged from where the tiles will be, not from
    // where a glide passes (the screen calls this before each arrow and direction).
    property var gliding: []
    function settle() {
        var lists = home.gliding
        home.gliding = []
        for (var i = 0; i < lists.length; ++i)
            if (lists[i]) lists[i].settle()
    }

    component HomeTile: FocusSurface {
        id: tile
        property var game: ({})
        property bool big: false
        property real side: 100
        width: side
        height: side
        radius: 8
        focusedScale: 1.05
        ringColor: "white"
        ringWidth: 3
        glow: true
        handlesQuickAction: true
        // The first focus of the home, claimed once by the tile the model names.
        autofocus: objectName !== "" && objectName === home.model.firstFocusKey
        onActiveFocusChanged: if (activeFocus) { home.model.tookFirstFocus(); home.focused(tile, tile.game) }
        onActivated: home.model.play(game.id)
        onQuickAction: home.model.play(game.id)
        onSecondaryClicked: home.model.showGame(game.id)

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: tile.game.colorA || "#4A2A7A" }
                GradientStop { position: 1; color: tile.game.colorB || "#2A1A40" }
            }
        }
        GameArt {
            anchors.fill: parent
            anchors.margins: tile.big ? 0 : tile.side * 0.06
            game: tile.game
            snapshot: tile.big
            pixelated: tile.big
            fit: tile.big ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            radius: tile.big ? 0 : 3
            // The caption below names the game while the tile is active: one title, not two.
            showTitle: !tile.active
        }
        VtIcon {
            visible: !!tile.game.completed
            anchors { top: parent.top; right: parent.right; margins: 8 }
            name: "star"
            size: 18
            color: VT.amber
        }
        Rectangle {
            visible: tile.big || tile.active
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: caption.implicitHeight + 28
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: VT.black(0.85) }
            }
            Column {
                id: caption
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 10 }
                spacing: 2
                VtText {
                    visible: tile.big
                    width: parent.width
                    text: tile.game.caption || ""
                    style: T.labelMedium
                    color: "#5BD85B"
                    elide: Text.ElideRight
                }
                VtText {
                    width: parent.width
                    text: tile.game.title || ""
                    style: tile.big ? T.bold(T.titleLarge) : T.bold(T.labelLarge)
                    color: "white"
                    wrapMode: Text.WordWrap
                    maximumLineCount: tile.big ? 4 : 2
                    elide: Text.ElideRight
                }
            }
        }
    }

    component LinkTile: FocusSurface {
        id: link
        property string icon
        property string title
        property string subtitle
        radius: 8
        containerColor: VT.white(0.06)
        focusedContainerColor: "#0E5A0E"
        focusedScale: 1.05
        ringColor: "white"
        ringWidth: 3
        onActiveFocusChanged: if (activeFocus) { home.model.tookFirstFocus(); home.focused(link, null) }
        VtIcon { x: 14; y: 14; name: link.icon; size: 30; color: VT.text }
        Column {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 14 }
            VtText { width: parent.width; text: link.title; style: T.bold(T.titleSmall); elide: Text.ElideRight }
            VtText {
                width: parent.width
                text: link.subtitle
                style: T.bodySmall
                color: VT.textDim
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    // The top bar.
    Row {
        id: topBar
        x: 40
        y: 20
        width: parent.width - 80
        height: 48
        spacing: 12
        RoundIconButton { objectName: "homeBack"; icon: "back"; label: "Back"; onActivated: home.screen.model.back() }
        FocusSurface {
            objectName: "homeProfile"
            width: 44
            height: 44
            radius: 22
            focusedScale: 1.08
            ringColor: "white"
            gradient: Gradient {
                GradientStop { position: 0; color: "#2FAF3A" }
                GradientStop { position: 1; color: "#0E5A0E" }
            }
            onActivated: home.screen.openProfile()
            VtIcon { anchors.centerIn: parent; name: "user"; size: 22; color: "white" }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            VtText { text: "Voda Rada"; style: T.bold(T.titleSmall) }
            VtText { objectName: "homeStatus"; text: home.model.statusLine; style: T.labelMedium; color: VT.textDim }
        }
        Item {
            height: 1
            width: topBar.width - x - rightButtons.width
            Row {
                id: rightButtons
                x: parent.width
                spacing: 12
                RoundIconButton { objectName: "homeSearch"; icon: "search"; label: "Search"; onActivated: home.model.openSearch() }
                RoundIconButton { objectName: "homePlayTime"; icon: "timing"; label: "Play time"; onActivated: home.screen.openPlayTime() }
                RoundIconButton { objectName: "homeFolders"; icon: "folder"; label: "ROM folders"; onActivated: home.screen.openFolders() }
                RoundIconButton { objectName: "homeSettings"; icon: "sliders"; label: "Settings"; onActivated: home.screen.openSettings() }
                VtText {
                    objectName: "homeClock"
                    anchors.verticalCenter: parent.verticalCenter
                    text: home.screen.model.clock
                    style: T.bold(T.titleSmall)
                }
            }
        }
    }

    // The selected game's title and facts, at the bottom left of the title area; a change of
    // game cross-fades in 220 ms.
    Crossfade {
        id: titleArea
        x: 40
        anchors { top: topBar.bottom; topMargin: 12 }
        width: parent.width - 80
        height: 92
        value: home.model.game
        delegate: Item {
            id: titleBlock
            readonly property var game: parent ? parent.value : ({})
            readonly property bool shown: !!parent && parent.up
            Column {
                anchors.bottom: parent.bottom
                width: parent.width
                spacing: 2
                Item {
                    width: parent.width
                    height: title.implicitHeight
                    // A soft dark shadow under the title, drawn as a blurred-looking copy a little
                    // lower (no shader effect: the software renderer draws it too).
                    VtText {
                        x: 1; y: 3
                        width: parent.width
                        text: title.text
                        style: title.style
                        lineHeight: title.lineHeight
                        color: VT.black(0.45)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    VtText {
                        id: title
                        objectName: titleBlock.shown ? "homeTitle" : ""
                        width: parent.width
                        text: titleBlock.game.title || ""
                        style: T.spaced(T.sized(T.bold(T.displaySmall), 44), -1)
                        lineHeight: 1.1
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                Row {
                    spacing: 8
                    VtIcon { visible: !!titleBlock.game.completed; anchors.verticalCenter: parent.verticalCenter; name: "star"; size: 18; color: VT.amber }
                    VtText { objectName: titleBlock.shown ? "homeFacts" : ""; text: titleBlock.game.line || ""; style: T.bodyMedium; color: VT.textDim }
                }
            }
        }
    }

    GlidingList {
        id: list
        objectName: "homeList"
        anchors { top: titleArea.bottom; topMargin: 2; left: parent.left; right: parent.right; bottom: parent.bottom
                  bottomMargin: home.screen ? home.screen.hintClearance : 0 }
        // Room inside the cut for the focused first row's grown tile and its ring.
        topMargin: 14
        clip: true
        spacing: 24
        model: 1 + home.model.rows.length
        footer: Item { width: 1; height: 120 }
        keyNavigationEnabled: false
        cacheBuffer: 2000
        delegate: Loader {
            id: rowLoader
            required property int index
            width: ListView.view.width
            sourceComponent: index === 0 ? firstRowComponent : systemRowComponent
            property var row: index > 0 ? home.model.rows[index - 1] : null
        }
    }

    Component {
        id: firstRowComponent
        GlidingList {
            id: heroList
            objectName: "homeHeroRow"
            height: home.bigSide
            orientation: ListView.Horizontal
            leftMargin: 40
            rightMargin: 40
            spacing: 12
            clip: false
            keyNavigationEnabled: false
            cacheBuffer: 2000
            model: home.model.firstRow.length
            delegate: Item {
                id: slot
                required property int index
                readonly property var item: home.model.firstRow[index] || ({ kind: "link" })
                width: item.kind === "big" ? home.bigSide : item.kind === "pair" ? home.smallSide : home.smallSide * 1.2
                height: home.bigSide
                HomeTile {
                    visible: slot.item.kind === "big"
                    enabled: visible
                    objectName: visible ? "hero:" + game.id : ""
                    big: true
                    side: home.bigSide
                    game: slot.item.kind === "big" ? slot.item.games[0] : ({})
                }
                Column {
                    visible: slot.item.kind === "pair"
                    spacing: 12
                    Repeater {
                        model: slot.item.kind === "pair" ? slot.item.games : []
                        HomeTile {
                            required property var modelData
                            objectName: "hero:" + modelData.id
                            side: home.smallSide
                            game: modelData
                        }
                    }
                }
                LinkTile {
                    visible: slot.item.kind === "link"
                    enabled: visible
                    objectName: "hero:library"
                    anchors.fill: parent
                    icon: "grid"
                    title: "My games"
                    subtitle: home.model.libraryCount
                    onActivated: home.model.openMyGames()
                }
            }
        }
    }

    Component {
        id: systemRowComponent
        Column {
            id: rowColumn
            readonly property var row: parent ? parent.row : null
            spacing: 10
            Row {
                x: 40
                spacing: 10
                VtText {
                    objectName: rowColumn.row ? "homeRowTitle:" + rowColumn.row.key : ""
                    text: rowColumn.row ? rowColumn.row.title : ""
                    style: T.bold(T.titleMedium)
                }
                VtText {
                    anchors.baseline: parent.children[0].baseline
                    text: rowColumn.row ? "" + rowColumn.row.count : ""
                    style: T.bodyMedium
                    color: VT.textDim
                }
            }
            GlidingList {
                objectName: rowColumn.row ? "homeRow:" + rowColumn.row.key : ""
                width: list.width
                height: home.side
                orientation: ListView.Horizontal
                leftMargin: 40
                rightMargin: 40
                spacing: 12
                clip: false
                keyNavigationEnabled: false
                cacheBuffer: 1200
                readonly property var games: rowColumn.row ? rowColumn.row.games : []
                readonly property bool linked: !!(rowColumn.row && rowColumn.row.tab !== "")
                model: games.length + (linked ? 1 : 0)
                delegate: Item {
                    id: cell
                    required property int index
                    readonly property bool isLink: index >= ListView.view.games.length
                    width: home.side
                    height: home.side
                    HomeTile {
                        visible: !cell.isLink
                        enabled: visible
                        objectName: visible ? rowColumn.row.key + ":" + game.id : ""
                        side: home.side
                        game: cell.isLink ? ({}) : cell.ListView.view.games[cell.index]
                    }
                    LinkTile {
                        visible: cell.isLink
                        enabled: visible
                        objectName: visible ? rowColumn.row.key + ":all" : ""
                        anchors.fill: parent
                        icon: "chevronRight"
                        title: rowColumn.row ? rowColumn.row.linkTitle || "" : ""
                        subtitle: rowColumn.row ? rowColumn.row.linkSubtitle || "" : ""
                        onActivated: home.model.openRow(rowColumn.row.tab)
                    }
                }
            }
        }
    }
}
