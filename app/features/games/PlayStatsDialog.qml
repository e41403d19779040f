import QtQuick
import Vantrel

// Play time: the totals, the most played games and the latest sessions.
VtDialog {
    id: dialog
    objectName: "playStatsDialog"
    property var dialogHost
    dialogWidth: 860

    PlayStatsModel { id: stats }

    VtText { text: "Play time"; style: T.bold(T.headlineSmall) }
    Row {
        id: figures
        width: parent.width
        spacing: 12
        Repeater {
            model: stats.figures
            Rectangle {
                required property var modelData
                required property int index
                width: (figures.width - 36) / 4
                height: 84
                radius: 14
                color: VT.white(0.05)
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 20
                    VtText { objectName: "figureValue" + parent.parent.index; text: parent.parent.modelData.value; style: T.bold(T.headlineSmall) }
                    VtText {
                        objectName: "figureLabel" + parent.parent.index
                        width: parent.width
                        text: parent.parent.modelData.label
                        style: T.labelMedium
                        color: VT.textDim
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
    Row {
        width: parent.width
        spacing: 24
        Column {
            width: (parent.width - 24) / 2
            spacing: 10
            VtText { text: "Most played"; style: T.bold(T.titleMedium) }
            VtText { visible: stats.mostPlayed.length === 0; text: "Nothing played yet."; style: T.bodyMedium; color: VT.textDim }
            Repeater {
                model: stats.mostPlayed
                StatBar {
                    required property var modelData
                    width: parent.width
                    name: modelData.name
                    value: modelData.value
                    fraction: modelData.fraction
                    completed: modelData.completed
                }
            }
        }
        Column {
            width: (parent.width - 24) / 2
            spacing: 10
            VtText { text: "Recent sessions"; style: T.bold(T.titleMedium) }
            VtText { visible: stats.recentSessions.length === 0; text: "Sessions show up here once you play."; style: T.bodyMedium; color: VT.textDim }
            Repeater {
                model: stats.recentSessions
                Item {
                    required property var modelData
                    width: parent.width
                    height: 24
                    VtText { width: parent.width - when.implicitWidth - 8; text: parent.modelData.name; style: T.bodyMedium; elide: Text.ElideRight }
                    VtText { id: when; anchors.right: parent.right; text: parent.modelData.when; style: T.labelLarge; color: VT.textDim }
                }
            }
        }
    }
}
