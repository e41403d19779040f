import QtQuick
import Vantrel

// The Home layout page: the hover-preview switches, the collections panel and the editor of
// the Home rows. The rows are a keyed list, so a move carries its line (and the focus in it)
// to its new place, and an edit changes the other lines in place.
FocusScope {
    id: page
    objectName: "homeSettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    property var dialogHost: null
    // The part of the page in view, in its own coordinates, set by the screen that scrolls it.
    // A row line wholly outside is not drawn: a software renderer pays for every line's buttons
    // and icons at each frame. Opacity, not visibility, so the arrows still reach it.
    property real viewTop: Number.NEGATIVE_INFINITY
    property real viewBottom: Number.POSITIVE_INFINITY
    readonly property HomeSettingsModel model: HomeSettingsModel { id: model }
    Component.onCompleted: model.start()

    Component { id: renameDialog; RenameDialog {} }
    function rename(index, entry) {
        if (!dialogHost) return
        dialogHost.show(renameDialog, { title: entry.title, defaultTitle: entry.defaultTitle },
                        function(result) { page.model.rename(index, result) })
    }

    Column {
        id: column
        width: parent.width
        spacing: 12

        Panel {
            spacing: 4
            padding: 8
            SettingSwitchRow {
                id: previews
                objectName: "hoverPreviews"
                width: parent.width
                title: "Hover previews"
                subtitle: "Rest on a poster for a moment to see a bigger card with its picture and story."
                icon: "grid"
                on: page.model.previewsOn
                onActivated: page.model.togglePreviews()
            }
            SettingSwitchRow {
                objectName: "hoverTrailers"
                visible: page.model.previewsOn
                width: parent.width
                title: "Play trailers in previews"
                subtitle: "The preview card plays the trailer, muted. Off by default: on some graphics cards it can make Vantrel crash."
                icon: "tv"
                on: page.model.trailersOn
                onActivated: page.model.toggleTrailers()
            }
        }

        CollectionsPanel { width: column.width }

        VtText {
            width: parent.width
            text: "Move rows up or down, hide the ones you don't want and rename any of them. Home updates as you go. Continue watching always comes first."
            style: T.bodyMedium
            color: VT.textDim
            wrapMode: Text.Wrap
        }
        VtText {
            objectName: "homeRowsError"
            visible: page.model.error !== ""
            width: parent.width
            text: page.model.error
            textFormat: Text.PlainText
            style: T.bodySmall
            color: VT.amber
            wrapMode: Text.Wrap
        }
        VtText {
            objectName: "homeRowsLoading"
            visible: page.model.loading
            text: "Loading your rows\u2026"
            style: T.bodySmall
            color: VT.muted
        }
        Panel {
            id: rowsPanel
            objectName: "homeRows"
            visible: page.model.hasRows
            spacing: 6
            padding: 10
            Repeater {
                model: page.model.rowList
                delegate: HomeRowLine {
                    required property var entry
                    required property int index
                    row: entry
                    width: parent ? parent.width : 0
                    inView: rowsPanel.y + rowsPanel.padding + y + height >= page.viewTop
                            && rowsPanel.y + rowsPanel.padding + y <= page.viewBottom
                    onMoveRequested: (step) => page.model.move(index, step)
                    onToggleRequested: page.model.toggle(index)
                    onRenameRequested: page.rename(index, entry)
                }
            }
        }
        PillButton {
            objectName: "homeReset"
            visible: page.model.hasRows
            title: "Back to the addons' order"
            icon: "restart"
            onActivated: page.model.reset()
        }
    }
}
