import QtQuick
import Vantrel

// The PC games library: the top bar (Back, the store tool being fetched, Refresh, Downloads,
// Stores), the heading and summary, then either the sign-in invitation or the recently played
// row, the filter bar and the grid, all in one list that scrolls. The rules are
// PcLibraryModel's.
FocusScope {
    id: screen
    objectName: "pcGamesScreen"
    readonly property alias model: library
    readonly property alias grid: grid

    PcLibraryModel { id: library }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0.09, 0.16, 0.32, 1) }
            GradientStop { position: 0.55; color: VT.bg }
        }
    }

    // Cells at most 180 wide, 18 apart, 0.56 wide to high.
    readonly property real gap: 18
    readonly property int columns: Math.max(1, Math.ceil(grid.width / (180 + gap)))
    readonly property real cardWidth: Math.floor(grid.width / columns) - gap

    // The clip is the screen's, not the grid's: a focused card of the first column grows into
    // the margin with its ring whole.
    Item {
        id: frame
        anchors.fill: parent
        clip: true
    VtGridView {
        id: grid
        objectName: "pcGrid"
        anchors { fill: parent; leftMargin: 56; rightMargin: 56 - screen.gap }
        focus: true
        clip: false
        cacheBuffer: 400
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        // Each cell carries its gap at its right, the last one too.
        cellWidth: screen.cardWidth + screen.gap
        cellHeight: screen.cardWidth / 0.56 + screen.gap
        readonly property real keepInViewMargin: cellHeight / 3
        model: library.signedIn ? library.grid : null

        header: Column {
            id: head
            width: grid.width - screen.gap
            spacing: 14
            topPadding: 32
            bottomPadding: 18
            // The grid places its cells below the header only at its next layout; a header that
            // shrinks (the recent row hidden) would otherwise lie over the first cells.
            onHeightChanged: Qt.callLater(grid.forceLayout)

            Row {
                id: topBar
                width: parent.width
                spacing: 10
                PillButton {
                    id: back
                    objectName: "pcBack"
                    title: "Back"
                    icon: "back"
                    autofocus: library.signedIn && library.grid.count === 0 && library.firstFocus
                    onActivated: Nav.pop()
                }
                Item { width: topBar.width - back.width - rightSide.width - topBar.spacing * 2; height: 1 }
                Row {
                    id: rightSide
                    spacing: 10
                    VtText {
                        objectName: "pcToolLine"
                        visible: text !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        text: library.toolLine
                        style: T.labelMedium
                        color: VT.textDim
                    }
                    PillButton {
                        objectName: "pcRefresh"
                        visible: library.signedIn
                        title: library.refreshLabel
                        icon: "refresh"
                        onActivated: library.refresh()
                    }
                    PillButton {
                        objectName: "pcDownloads"
                        title: library.downloadsLabel
                        icon: "download"
                        onActivated: library.openDownloads()
                    }
                    PillButton {
                        objectName: "pcStores"
                        title: "Stores"
                        icon: "puzzle"
                        primary: !library.signedIn
                        onActivated: library.openStores()
                    }
                }
            }

            Column {
                spacing: 4
                Eyebrow { text: "Voda Rada"; color: VT.amber }
                Row {
                    spacing: 12
                    VtIcon { anchors.verticalCenter: parent.verticalCenter; name: "desktop"; size: 32; color: "white" }
                    VtText { text: "PC Games"; style: T.bold(T.displaySmall) }
                }
            }
            VtText {
                objectName: "pcSummary"
                visible: library.signedIn
                width: parent.width
                text: library.summary
                style: T.labelLarge
                color: VT.textDim
                unscaled: true
            }

            // No store signed in: the invitation is all there is.
            Rectangle {
                objectName: "pcInvitation"
                visible: !library.signedIn
                width: Math.min(parent.width, 720)
                height: invitation.implicitHeight + 48
                radius: 18
                color: VT.white(0.05)
                border.width: 1
                border.color: VT.white(0.08)
                Column {
                    id: invitation
                    x: 24; y: 24
                    width: parent.width - 48
                    spacing: 12
                    VtText { text: "Sign in to a store to see your games"; style: T.semi(T.titleMedium) }
                    VtText {
                        width: parent.width
                        text: "PC Games: sign in to Steam, Epic Games, GOG or Amazon Games, and your games show here, ready to install and play with a remote or controller."
                        style: T.bodyMedium
                        color: VT.textDim
                        wrapMode: Text.WordWrap
                    }
                    PillButton {
                        objectName: "pcSignIn"
                        title: "Sign in to a store"
                        icon: "user"
                        primary: true
                        autofocus: !library.signedIn
                        onActivated: library.openStores()
                    }
                }
            }

            Column {
                visible: library.signedIn && library.recentShown
                width: parent.width
                spacing: 10
                VtText { text: "Recently played"; style: T.semi(T.titleMedium) }
                // Clipped a little outside the row, so the focused card's zoom and ring show.
                FocusScope {
                    width: parent.width
                    height: 150
                    Item {
                        anchors { fill: parent; margins: -14 }
                        clip: true
                    VtListView {
                        id: recentRow
                        objectName: "pcRecentRow"
                        anchors { fill: parent; margins: 14 }
                        orientation: ListView.Horizontal
                        spacing: 14
                        clip: false
                        model: library.recent
                        delegate: PcWideCard {
                            required property string key
                            required property var entry
                            objectName: "pcRecent_" + key
                            game: entry
                            required property int index
                            autofocus: index === 0 && library.firstFocus
                            onActivated: library.openGame(entry.store, entry.id)
                        }
                    }
                    }
                }
            }

            FocusScope {
                objectName: "pcFilterBar"
                visible: library.signedIn
                width: parent.width
                height: filters.height
                Flow {
                    id: filters
                    width: parent.width
                    spacing: 8
                    VtTextField {
                        id: searchField
                        objectName: "pcSearch"
                        label: "Search"
                        hint: "Search your games"
                        fieldWidth: 260
                        onEdited: (text) => library.search = text
                    }
                    Repeater {
                        model: library.chips
                        ChipButton {
                            required property var modelData
                            objectName: "pcChip_" + modelData.id
                            label: modelData.label
                            selected: library.filter === modelData.id
                            onActivated: library.setFilter(modelData.id)
                        }
                    }
                    ChipButton {
                        objectName: "pcChipInstalled"
                        label: "Installed"
                        selected: library.installedOnly
                        onActivated: library.toggleInstalled()
                    }
                    PillButton {
                        objectName: "pcSort"
                        title: library.sortLabel
                        icon: library.sortIcon
                        onActivated: library.cycleSort()
                    }
                }
            }

            VtText {
                objectName: "pcEmpty"
                visible: library.signedIn && text !== ""
                text: library.emptyText
                style: T.bodyLarge
                color: VT.textDim
            }
        }

        delegate: Item {
            id: cell
            required property int index
            required property string key
            required property var entry
            width: grid.cellWidth
            height: grid.cellHeight
            PcGameCard {
                objectName: "pcCard_" + cell.key
                width: screen.cardWidth
                height: grid.cellHeight - screen.gap
                game: cell.entry
                autofocus: cell.index === 0 && library.firstFocus
                onActivated: library.openGame(cell.entry.store, cell.entry.id)
            }
        }
        // Room at the end for the pad's hints, so they never lie over the last row.
        footer: Item { width: 1; height: 110 }
    }
    }
}
