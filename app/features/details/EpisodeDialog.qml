import QtQuick
import Vantrel

// One episode: play or resume it, pick a source, mark it (un)watched, and from the continue
// row choose another episode or hide the show.
VtDialog {
    id: dialog
    property var dialogHost
    property alias item: episode.item
    property alias video: episode.video
    property alias runtimeMinutes: episode.runtimeMinutes
    property alias fromContinue: episode.fromContinue
    property bool wantsOther: false
    dialogWidth: 520

    // Held in a property, not the dialog's content column: it draws nothing.
    readonly property EpisodeDialogModel model: EpisodeDialogModel {
        id: episode
        progress: AppState.progress
        hideSpoilers: AppState.playerSettings, AppState.settingBool("hideSpoilers", false)
        onChooseOtherRequested: dialog.wantsOther = true
        onCloseRequested: if (dialog.dialogHost) dialog.dialogHost.close(dialog.wantsOther ? "other" : undefined)
    }
    DialogHeader {
        aspect: 8 / 3
        url: episode.picture
        fallback: episode.fallback
        line1: episode.titleLine
        line2: episode.nameLine
        fraction: episode.fraction
    }
    DialogOptions { model: episode }
}
