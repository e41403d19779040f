import QtQuick
import Vantrel

// The search tab: the query line and couch keyboard on the left; on the right the discover
// bar while the query is blank, a title line and the results, recommendations or feed.
FocusScope {
    id: screen
    readonly property alias model: search
    readonly property bool onScreen: search.onScreen
    property bool wasOnScreen: false

    SearchModel {
        id: search
        onFocusResults: screen.focusResults()
    }
    Component.onCompleted: {
        search.start()
        Qt.callLater(tabChanged)
        Shell.setArrivalFocus(AppTab.search, arrival)
    }
    // Return on the Search tab puts the focus on the "a" key too (the shell's tab choice).
    readonly property Item arrival: keyboard.firstKey
    onArrivalChanged: Shell.setArrivalFocus(AppTab.search, arrival)
    CouchKeys.back.onActivated: CouchKeys.back.accepted = search.onBack()
    onOnScreenChanged: tabChanged()
    // The "a" key takes the focus once the page is drawn and whenever it comes on screen.

    function tabChanged() {
        if (onScreen && !wasOnScreen && keyboard.firstKey) keyboard.firstKey.forceActiveFocus()
        wasOnScreen = onScreen
    }
    function focusResults() {
        var grid = search.body === "feed" ? results.grid : bodyGrid
        grid.focusFirst()
    }

    // A real keyboard types into the query from whichever control of the page has the focus.
    readonly property QtObject typedKeys: search

    FocusScope {
        id: left
        x: 56; y: 24
        width: 300
        height: parent.height - 24
        focus: true

        Column {
            width: parent.width
            spacing: 18
            QueryLine {
                objectName: "queryLine"
                width: parent.width
                text: search.text
                placeholder: "Search"
                active: screen.onScreen && left.activeFocus
            }
            OnScreenKeyboard {
                id: keyboard
                focus: true
                onTyped: (c) => search.type(c)
                onDeleted: search.deleteLast()
                onCleared: search.clear()
            }
            Column {
                visible: search.below === "suggestions"
                width: parent.width
                Repeater {
                    model: search.below === "suggestions" ? search.suggestions : []
                    Suggestion { required property string modelData; width: parent.width; text: modelData; onActivated: search.set(modelData) }
                }
            }
            Column {
                visible: search.below === "history"
                width: parent.width
                spacing: 4
                Row {
                    spacing: 12
                    VtText { text: "Recent searches"; style: T.bold(T.labelLarge); color: VT.textDim; anchors.verticalCenter: parent.verticalCenter }
                    ChipButton { label: "Clear"; onActivated: search.clearHistory() }
                }
                Repeater {
                    model: search.below === "history" ? search.history : []
                    Suggestion { required property string modelData; width: parent.width; text: modelData; onActivated: search.set(modelData) }
                }
            }
            VtText {
                visible: search.below === "hint"
                width: parent.width
                text: "Type with the keys above or your keyboard. Searches every addon with search."
                style: T.bodySmall
                color: VT.muted
                wrapMode: Text.WordWrap
            }
        }
    }

    FocusScope {
        id: right
        anchors { left: left.right; leftMargin: 40; right: parent.right; rightMargin: 40; top: parent.top; topMargin: 24; bottom: parent.bottom }

        DiscoverFilterBar {
            id: bar
            visible: search.blank
            width: parent.width
            filters: search.filters
            bar: search.bar
        }
        Row {
            id: titleLine
            anchors { top: bar.visible ? bar.bottom : parent.top; topMargin: bar.visible ? 18 : 0 }
            spacing: 12
            SectionTitle { objectName: "searchTitle"; text: search.titleLabel }
            VtText {
                visible: search.titleNote !== ""
                anchors.baseline: parent.children[0].baseline
                text: search.titleNote
                style: T.labelSmall
                color: VT.muted
            }
        }
        Item {
            id: bodyArea
            anchors { top: titleLine.bottom; topMargin: 14; left: parent.left; right: parent.right; bottom: parent.bottom }

            DiscoverResults {
                id: results
                anchors.fill: parent
                visible: search.body === "feed"
                feed: search.feed
                filters: search.filters
            }
            PosterGrid {
                id: bodyGrid
                objectName: "resultsGrid"
                anchors.fill: parent
                visible: search.body === "results" || search.body === "recommendations"
                model: search.body === "results" ? search.results : search.recommended
                openAction: search.body === "results" ? function() { search.opened() } : null
            }
            ShimmerGrid {
                anchors.fill: parent
                visible: search.body === "placeholder"
            }
            Column {
                visible: search.body === "noMatches"
                width: parent.width
                spacing: 10
                VtText { width: parent.width; text: search.noMatches; style: T.titleMedium; wrapMode: Text.WordWrap }
                VtText { text: "Suggestions:"; style: T.bodyMedium; color: VT.textDim }
                Repeater {
                    model: ["Try different keywords", "Look for a movie or show title", "Try an actor's name in a title",
                            "Install an addon with search in Settings"]
                    VtText { required property string modelData; text: "•  " + modelData; style: T.bodyMedium; color: VT.textDim }
                }
            }
        }
    }
}
