import QtQuick
import Vantrel

// The matching settings in one panel, best first; choosing one opens its section. The list
// scrolls by itself and makes rows only for what is in view, so every keystroke stays cheap;
// rows that stay between keystrokes keep their delegates and the list its position. Hidden,
// it holds every row (see SettingsScreenModel::results), so a search's first key makes none.
Item {
    id: results
    property var rows: null
    property string noMatches
    signal chosen(int section)

    readonly property int count: rows ? rows.count : 0

    // The rows stay while hidden: a new search starts at the top.
    onVisibleChanged: if (visible) list.positionViewAtBeginning()

    VtText {
        objectName: "settingsNoMatches"
        visible: results.count === 0
        width: parent.width
        text: results.noMatches
        textFormat: Text.PlainText
        color: VT.muted
    }
    Panel {
        id: panel
        visible: results.count > 0
        width: parent.width
        height: Math.min(results.height - 20, list.contentHeight + 2 * padding)
    }
    VtListView {
        id: list
        objectName: "settingsResults"
        visible: results.count > 0
        x: panel.padding
        y: panel.padding
        width: panel.width - 2 * panel.padding
        height: panel.height - 2 * panel.padding
        clip: true
        spacing: 4
        boundsBehavior: Flickable.StopAtBounds
        model: results.rows
        delegate: SettingValueRow {
            required property var entry
            required property int index
            objectName: "result-" + index
            width: list.width
            title: entry.title
            subtitle: entry.subtitle
            icon: entry.icon
            onActivated: results.chosen(entry.section)
        }
    }
}
