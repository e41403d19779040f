import QtQuick
import Vantrel

// The Settings tab: the rail (heading, search box, the twelve sections) and the page column
// (the header, then the section's page or the search results). A page is loaded by name from
// the sections table when this build has it; any other section shows its header and a note.
// A loaded page that declares `dialogHost` gets the screen's dialog host.
FocusScope {
    id: screen
    readonly property alias model: screenState
    readonly property alias dialogs: host

    SettingsScreenModel {
        id: screenState
        onEntryRequested: entry.begin()
    }
    // The page shown, once loaded.
    property Item pageItem: null

    // A section opened by name: its page takes the focus (its first control) as soon as it
    // shows, and keeps it through the tab's own first focus; the rail shows the section.
    Timer {
        id: entry
        interval: 50
        repeat: true
        property int ticks: 0
        property bool entered: false
        function begin() { ticks = 0; entered = false; restart() }
        onTriggered: {
            ++ticks
            screen.showSection()
            const inPage = screen.pageItem !== null && screen.pageItem.activeFocus
            // Entered and kept: done. Moved on inside the screen (the rail, a dialog): the
            // user's, done. Taken out of the screen (the tab's first focus on the top menu):
            // entered again.
            if (entered && (inPage || screen.activeFocus || !screen.focusInTopMenu())) { stop(); return }
            // Never taken from a dialog or the on-screen keyboard opened over the page meanwhile.
            const free = !screen.Window.activeFocusItem || screen.activeFocus || screen.focusInTopMenu()
            entered = inPage || (free && screen.pageItem !== null && screen.visible && FocusNav.enter(screen.pageItem))
            // The window may show a few seconds after the program starts.
            if (ticks >= 100) stop()
        }
    }
    // Whether the window's focus is on the top menu (the tab's first focus), not in a dialog or
    // the on-screen keyboard the user opened over the page.
    function focusInTopMenu() {
        for (var p = screen.Window.activeFocusItem; p; p = p.parent)
            if (p.focusRow === true) return true
        return false
    }
    function showSection() {
        const item = railItems.itemAt(screenState.section)
        if (item) FocusNav.keepInView(item)
    }
    Connections {
        target: screenState
        function onSectionChanged() { Qt.callLater(screen.showSection) }
    }
    Component.onCompleted: Qt.callLater(showSection)

    CompanionHidden {
        id: rail
        objectName: "settingsRail"
        width: 300
        anchors { top: parent.top; bottom: parent.bottom; left: parent.left; leftMargin: 28 }

        FocusScope {
            id: railScope
            anchors.fill: parent
            focus: true
            Column {
                id: railTop
                width: parent.width
                spacing: 14
                topPadding: 20
                VtText {
                    text: "Settings"
                    style: T.extra(T.headlineSmall)
                }
                SettingsSearchBox {
                    id: search
                    width: parent.width
                    onEdited: (t) => screenState.searchText = t
                    onCleared: screenState.searchText = ""
                    Connections {
                        target: screenState
                        function onSearchChanged() { if (search.text !== screenState.searchText) search.text = screenState.searchText }
                    }
                }
            }
            Flickable {
                id: railList
                anchors { top: railTop.bottom; topMargin: 12; bottom: parent.bottom; left: parent.left; right: parent.right }
                contentHeight: items.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: items
                    width: parent.width
                    spacing: 4
                    bottomPadding: 20
                    Repeater {
                        id: railItems
                        model: SettingsSections.rows
                        delegate: SettingsRailItem {
                            id: railItem
                            required property var modelData
                            section: modelData
                            width: items.width
                            selected: screenState.section === modelData.index
                            // The software scene graph draws the icons' shapes past the list's
                            // clip (over the heading and the search box): an icon shows only
                            // while its tile is wholly in view.
                            iconShown: y + tileInset >= railList.contentY
                                       && y + height - tileInset <= railList.contentY + railList.height
                            onActivated: { screenState.open(modelData.index); railNav.enter() }
                        }
                    }
                }
            }
        }
    }

    // Right from the rail enters the page (from a rail item, that item's page), OK on a rail
    // item too; Left from the page returns to the rail item of the page shown.
    RailFocus {
        id: railNav
        rail: railScope
        page: pageArea
        current: railItems.count > 0 ? railItems.itemAt(screenState.section) : null
        opensOnRight: !screenState.searching
    }

    CompanionArea {
        id: pageArea
        objectName: "settingsPage"
        anchors { top: parent.top; bottom: parent.bottom; left: rail.right; leftMargin: 36; right: parent.right; rightMargin: 40 }

        Column {
            id: header
            objectName: "settingsHeader"
            y: 20
            width: parent.width
            spacing: 4
            Eyebrow {
                objectName: "settingsEyebrow"
                text: screenState.eyebrow
                color: screenState.searching ? VT.amber : VT.muted
            }
            VtText {
                objectName: "settingsHeading"
                width: parent.width
                text: screenState.heading
                textFormat: Text.PlainText
                style: T.extra(T.headlineMedium)
            }
            Connections {
                target: screenState
                property int shownKey: 0
                function onHeaderChanged() {
                    if (screenState.headerKey === shownKey) return
                    shownKey = screenState.headerKey
                    rise.restart()
                }
            }
            ParallelAnimation {
                id: rise
                NumberAnimation { target: header; property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.OutCubic }
                NumberAnimation { target: header; property: "y"; from: 32; to: 20; duration: 300; easing.type: Easing.OutCubic }
            }
        }

        // Made once: a search that starts only shows it, and its rows stay between keystrokes.
        SettingsSearchResults {
            visible: screenState.searching
            y: header.y + header.height + 22
            width: pageArea.width
            height: pageArea.height - y
            rows: screenState.resultItems
            noMatches: screenState.noMatches
            onChosen: (section) => screenState.open(section)
        }

        // Made anew for every section and for the start and end of a search: a new page
        // starts at the top.
        Repeater {
            model: [screenState.pageKey]
            delegate: Item {
                id: pageSlot
                y: header.y + header.height + 22
                width: pageArea.width
                height: pageArea.height - y

                Flickable {
                    id: page
                    objectName: "settingsPageList"
                    visible: !screenState.searching
                    anchors.fill: parent
                    contentHeight: body.implicitHeight + 40
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    Column {
                        id: body
                        width: page.width
                        Loader {
                            id: loader
                            objectName: "settingsPageLoader"
                            width: body.width
                            active: !screenState.searching && screenState.pageUrl.toString() !== ""
                            source: screenState.pageUrl
                            focus: true
                            onLoaded: {
                                screen.pageItem = item
                                if (screenState.takeEntry()) entry.begin()
                                if (item.hasOwnProperty("dialogHost")) item.dialogHost = host
                                if (item.hasOwnProperty("viewTop")) {
                                    item.viewTop = Qt.binding(() => page.contentY - loader.y)
                                    item.viewBottom = Qt.binding(() => page.contentY - loader.y + page.height)
                                }
                            }
                        }
                        VtText {
                            objectName: "settingsNotYet"
                            visible: !screenState.searching && screenState.pageUrl.toString() === ""
                            text: "Not in this version yet."
                            color: VT.muted
                        }
                    }
                }
            }
        }
    }

    VtDialogHost {
        id: host
        objectName: "settingsDialogs"
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }
}
