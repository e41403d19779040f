import QtQuick
import Vantrel

// The poster grid of search results, recommendations, feeds, the library and a collection:
// tiles at most maxTileWidth wide at a width-to-height ratio; a card opens the title page
// after the grid's own open action.
VtGridView {
    id: grid
    property real maxTileWidth: 158
    property real ratio: 0.53
    property var openAction: null
    property real gap: 16
    readonly property int columns: Math.max(1, Math.ceil(width / maxTileWidth))

    cellWidth: width / columns
    cellHeight: cellWidth / ratio
    cacheBuffer: cellHeight * 2
    clip: true
    focus: true
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds

    function focusFirst() {
        positionViewAtBeginning()
        var first = count > 0 ? itemAtIndex(0) : null
        if (first) first.surface.forceActiveFocus()
    }

    delegate: PosterCard {
        id: card
        required property var entry
        required property int index
        cardWidth: grid.cellWidth - grid.gap
        title: entry
        subtitle: entry.subtitle || ""
        onActivated: {
            if (grid.openAction) grid.openAction(entry)
            Nav.push(Nav.route(RouteKind.details, { type: entry.type || "movie", id: entry.id || "", preview: entry }))
        }
    }
}
