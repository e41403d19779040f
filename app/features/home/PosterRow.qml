import QtQuick
import Vantrel

// A row of posters (a catalogue row, an anime row); a loading row shows its header over a
// shimmer. `candidate` is told of every card that becomes active.
Item {
    id: root
    property string title
    property string tag
    property bool loading: false
    property var model
    property var candidate: null

    implicitHeight: loading ? waiting.implicitHeight : frame.implicitHeight
    height: implicitHeight

    Column {
        id: waiting
        visible: root.loading
        width: parent.width
        spacing: 12
        SectionTitle { x: 56; text: root.title }
        ShimmerRow {}
    }

    RowFrame {
        id: frame
        visible: !root.loading
        focus: !root.loading
        width: parent.width
        title: root.title
        tag: root.tag
        rowHeight: 124 * 1.5 + 46
        model: root.loading ? null : root.model
        delegate: PosterCard {
            id: card
            required property var entry
            required property int index
            cardWidth: 124
            title: entry
            subtitle: entry.subtitle || ""
            onActivated: Nav.push(Nav.route(RouteKind.details, { type: entry.type || "movie", id: entry.id || "", preview: entry }))
            onFocused: if (root.candidate) root.candidate(entry)
        }
    }
}
