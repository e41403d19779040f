import QtQuick
import Vantrel

// The placeholder of a poster grid: 18 shimmering tiles in the grid's layout; no scrolling.
Item {
    id: root
    property real maxTileWidth: 158
    property real ratio: 0.53
    readonly property int columns: Math.max(1, Math.ceil(width / maxTileWidth))
    readonly property real cell: width / columns
    clip: true
    Grid {
        columns: root.columns
        Repeater {
            model: 18
            Item {
                width: root.cell
                height: root.cell / root.ratio
                Column {
                    spacing: 10
                    Shimmer { width: root.cell - 16; height: width * 1.5 }
                    Shimmer { width: (root.cell - 16) * 0.6; height: 12; radius: 6 }
                }
            }
        }
    }
}
