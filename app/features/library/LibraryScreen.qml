import QtQuick
import Vantrel

// The library tab: saved titles by kind, with an inline search on the couch keyboard and the
// downloads and debrid cloud shortcuts.
FocusScope {
    id: screen
    readonly property alias model: library

    LibraryModel {
        id: library
        onFocusKeyboard: Qt.callLater(function() { if (keyboard.firstKey) keyboard.firstKey.forceActiveFocus() })
        onFocusSearchButton: Qt.callLater(function() { searchButton.forceActiveFocus() })
        onFocusResults: grid.focusFirst()
    }
    Component.onCompleted: library.start()
    CouchKeys.back.onActivated: CouchKeys.back.accepted = library.onBack()

    // A real keyboard types into the search from whichever control of the page has the focus.
    readonly property QtObject typedKeys: library

    Row {
        id: toolbar
        x: 56; y: 24
        width: parent.width - 112
        spacing: 12
        PillButton {
            id: searchButton
            objectName: "librarySearch"
            focus: true
            title: library.searchLabel
            icon: library.searching ? "close" : "search"
            width: Math.min(implicitWidth, 320)
            onActivated: library.toggleSearch()
        }
        Repeater {
            model: [{ label: "All titles", value: "all" }, { label: "Movies", value: "movie" }, { label: "Series", value: "series" }]
            ChipButton {
                required property var modelData
                anchors.verticalCenter: parent.verticalCenter
                label: modelData.label
                selected: library.filter === modelData.value
                onActivated: library.filter = modelData.value
            }
        }
        VtText { anchors.verticalCenter: parent.verticalCenter; text: library.countText; style: T.labelLarge; color: VT.muted }
    }
    Row {
        anchors { right: parent.right; rightMargin: 56; verticalCenter: toolbar.verticalCenter }
        spacing: 10
        PillButton {
            visible: library.downloadsLabel !== ""
            title: library.downloadsLabel
            icon: "download"
            onActivated: library.openDownloads()
        }
        PillButton {
            visible: library.cloudShown
            title: "Debrid cloud"
            icon: "tv"
            onActivated: library.openCloud()
        }
    }

    FocusScope {
        id: panel
        visible: library.searching
        x: 56
        anchors { top: toolbar.bottom; topMargin: 24 }
        width: visible ? 300 : 0
        height: parent.height - toolbar.height - 48
        Column {
            width: parent.width
            spacing: 18
            QueryLine { width: parent.width; text: library.query; placeholder: "Search your library"; active: panel.activeFocus }
            OnScreenKeyboard {
                id: keyboard
                focus: true
                onTyped: (c) => library.set(library.query + c)
                onDeleted: library.deleteLast()
                onCleared: library.set("")
            }
            VtText {
                width: parent.width
                text: "Type with the keys above or your keyboard. Back closes the search."
                style: T.bodySmall
                color: VT.muted
                wrapMode: Text.WordWrap
            }
        }
    }

    Item {
        id: body
        anchors { top: toolbar.bottom; topMargin: 24; left: panel.right; leftMargin: library.searching ? 40 : 0
                  right: parent.right; rightMargin: 56; bottom: parent.bottom }
        Column {
            visible: library.body === "welcome"
            width: parent.width
            spacing: 10
            VtText { text: "Your favourites belong here."; style: T.bold(T.titleLarge) }
            VtText { width: Math.min(parent.width, 720); text: library.welcomeHint; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.WordWrap }
        }
        VtText {
            visible: library.body === "nothing"
            width: parent.width
            text: library.nothingText
            style: T.bodyLarge
            color: VT.textDim
            wrapMode: Text.WordWrap
        }
        PosterGrid {
            id: grid
            objectName: "libraryGrid"
            anchors.fill: parent
            visible: library.body === "grid"
            model: library.shown
            maxTileWidth: 116
            ratio: 0.54
        }
    }
}
