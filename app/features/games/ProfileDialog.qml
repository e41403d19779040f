import QtQuick
import Vantrel

// The gaming profile: one sentence about the user's habits, the genres played most and the
// week-by-hour heatmap.
VtDialog {
    id: dialog
    objectName: "profileDialog"
    property var dialogHost
    dialogWidth: 880

    PlayStatsModel { id: stats; accent: VT.coral }

    VtText { text: "Your gaming profile"; style: T.bold(T.headlineSmall) }
    VtText { objectName: "profileSummary"; width: parent.width; text: stats.summary; style: T.bodyLarge; color: VT.textDim; wrapMode: Text.WordWrap }
    VtText { text: "Genres you play most"; style: T.bold(T.titleMedium) }
    VtText {
        visible: stats.genres.length === 0
        text: "Play a few games and your favourite genres show up here."
        style: T.bodyMedium
        color: VT.textDim
    }
    Flow {
        width: parent.width
        spacing: 16
        Repeater {
            model: stats.genres
            StatBar {
                required property var modelData
                width: 380
                name: modelData.name
                value: modelData.value
                fraction: modelData.fraction
            }
        }
    }
    VtText { text: "When you play"; style: T.bold(T.titleMedium) }
    Heatmap {
        objectName: "profileHeatmap"
        visible: stats.heatmapShown
        rows: stats.heatmapShown ? stats.heatmap : []
        hours: stats.hourLabels
    }
}
