import QtQuick
import Vantrel

// The home tab: the hero over one vertical list of rows (continue, catalogues, collection
// rails). Rows are keyed, so an update of the home state keeps each row's scroll position.
FocusScope {
    id: screen

    readonly property alias model: home
    readonly property alias list: rows
    HomeModel {
        id: home
        onHeroChanged: Shell.homeBackdrop = home.backdrop
    }
    Component.onCompleted: home.start()

    Connections {
        target: Shell
        function onMenuVisitsChanged() {
            if (rows.contentY > rows.originY) {
                toTop.to = rows.originY
                toTop.restart()
            }
        }
    }
    NumberAnimation { id: toTop; target: rows; property: "contentY"; duration: 320; easing.type: Easing.OutCubic }

    function candidate(title) { home.candidate(title) }

    // The continue row's cards open the title screens' dialogs over the home tab.
    TitleDialogs { id: dialogs; anchors.fill: parent; z: 10 }
    Connections {
        target: ContinueDialogs
        function onResumeRequested(progress) { dialogs.showContinue(progress) }
        function onEpisodeRequested(series, video, fromContinue) {
            dialogs.showEpisode(series, video, fromContinue)
        }
    }

    HomeHero {
        id: hero
        anchors { top: parent.top; left: parent.left; right: parent.right }
        height: 250
        hero: home.hero
    }

    VtListView {
        id: rows
        objectName: "homeRows"
        anchors { top: hero.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        spacing: 28
        cacheBuffer: 720
        focus: true
        model: home.rows
        bottomMargin: 40
        boundsBehavior: Flickable.StopAtBounds

        delegate: FocusScope {
            id: slot
            required property string key
            required property var entry
            required property var rowModel
            width: rows.width
            height: loader.item ? loader.item.height : 0
            Loader {
                id: loader
                width: parent.width
                focus: true
                sourceComponent: slot.entry.kind === "continue" ? continueRow
                               : slot.entry.kind === "catalog" ? catalogRow
                               : slot.entry.kind === "rail" ? railRow
                               : slot.entry.kind === "empty" ? emptyRow : shimmerRow
            }
            Component {
                id: continueRow
                ContinueRow { width: slot.width; model: slot.rowModel; candidate: screen.candidate }
            }
            Component {
                id: catalogRow
                PosterRow {
                    width: slot.width
                    title: slot.entry.title
                    tag: slot.entry.addonName
                    loading: slot.entry.loading
                    model: slot.rowModel
                    candidate: screen.candidate
                }
            }
            Component {
                id: railRow
                CollectionRow { width: slot.width; title: slot.entry.title; model: slot.rowModel }
            }
            Component {
                id: shimmerRow
                ShimmerRow { width: slot.width }
            }
            Component {
                id: emptyRow
                FocusScope {
                    objectName: "homeEmpty"
                    width: slot.width
                    height: emptyColumn.implicitHeight
                    Column {
                        id: emptyColumn
                        x: 56
                        width: Math.min(parent.width - 112, 720)
                        spacing: 10
                        VtText { text: slot.entry.title; style: T.bold(T.titleLarge) }
                        VtText { width: parent.width; text: slot.entry.text; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.Wrap }
                        Item { width: 1; height: 6 }
                        PillButton {
                            objectName: "homeAddonsButton"
                            focus: true
                            primary: true
                            icon: "puzzle"
                            title: "Open add-on settings"
                            onActivated: home.openAddons()
                        }
                    }
                }
            }
        }
    }
}
