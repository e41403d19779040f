import QtQuick
import Vantrel

// One episode: play or resume it, pick a source, mark it (un)watched, and from the continue
// row choose another episode or hide the show.
VtDialog {
    id: dialog
    property var dialogHost
    property alias item: model.item
    property alias video: model.video
    property alias runtimeMinutes: model.runtimeMinutes
    property alias fromContinue: model.fromContinue
    readonly property alias model: model
    property bool wantsOther: false
    dialogWidth: 520

    EpisodeDialogModel {
        id: model
        progress: AppState.progress
        hideSpoilers: AppState.playerSettings, AppState.settingBool("hideSpoilers", false)
        onChooseOtherRequested: dialog.wantsOther = true
        onCloseRequested: if (dialog.dialogHost) dialog.dialogHost.close(dialog.wantsOther ? "other" : undefined)
    }
    DialogHeader {
        aspect: 8 / 3
        url: model.picture
        fallback: model.fallback
        line1: model.titleLine
        line2: model.nameLine
        fraction: model.fraction
    }
    DialogOptions { model: model }
}
