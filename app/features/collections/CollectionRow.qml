import QtQuick
import Vantrel

// One collection rail on the home tab: its folders in the home row frame.
RowFrame {
    id: frame
    tag: "Collections"
    rowHeight: 228 * 9 / 16 + 16
    delegate: FolderTile {
        id: tile
        required property var entry
        folder: entry
        onActivated: Nav.push(Nav.route(RouteKind.collection, { id: entry.id, title: entry.title || "" }))
    }
}
