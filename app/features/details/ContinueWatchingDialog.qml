import QtQuick
import Vantrel

// One entry of the continue-watching row: play or resume it, choose another episode (or open
// the film's page), pick a source, mark it watched or hide it from the row.
VtDialog {
    id: dialog
    property var dialogHost
    property alias entry: model.entry
    readonly property alias model: model
    property bool wantsOther: false
    dialogWidth: 520

    ContinueWatchingModel {
        id: model
        onChooseOtherRequested: dialog.wantsOther = true
        onCloseRequested: if (dialog.dialogHost) dialog.dialogHost.close(dialog.wantsOther ? "other" : undefined)
    }
    DialogHeader {
        url: model.picture
        line1: model.nameLine
        line2: model.detailLine
        fraction: model.fraction
    }
    DialogOptions { model: model }
}
