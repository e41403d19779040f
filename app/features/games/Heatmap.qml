import QtQuick
import Vantrel

// When the user plays: seven weekday lines of 24 hourly cells, their colours given by the
// model, and the hour labels under the grid.
Column {
    id: map
    property var rows: []
    property var hours: []
    property real cell: 26
    readonly property real gap: cell / 6
    spacing: gap
    Repeater {
        model: map.rows
        Row {
            id: line
            required property var modelData
            spacing: map.gap
            VtText { width: 34 - map.gap; text: line.modelData.label; style: T.labelSmall; color: VT.textDim }
            Repeater {
                model: line.modelData.cells
                Rectangle {
                    required property color modelData
                    width: map.cell
                    height: map.cell * 0.8
                    radius: map.cell * 0.2
                    color: modelData
                }
            }
        }
    }
    Row {
        x: 34
        Repeater {
            model: map.hours
            VtText {
                required property string modelData
                width: 6 * (map.cell + map.gap)
                text: modelData
                style: T.labelSmall
                color: VT.muted
            }
        }
    }
}
