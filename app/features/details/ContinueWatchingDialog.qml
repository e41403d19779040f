import QtQuick
import Vantrel

// One entry of the continue-watching row: play or resume it, choose another episode (or open
// the film's page), pick a source, mark it watched or hide it from the row.
VtDialog {
    id: dialog
    property var dialogHost
    property alias entry: entryModel.entry
    property bool wantsOther: false
    dialogWidth: 520

    // Held in a property, not the dialog's content column: it draws nothing.
    readonly property ContinueWatchingModel model: ContinueWatchingModel {
        id: entryModel
        onChooseOtherRequested: dialog.wantsOther = true
        onCloseRequested: if (dialog.dialogHost) dialog.dialogHost.close(dialog.wantsOther ? "other" : undefined)
    }
    DialogHeader {
        url: entryModel.picture
        line1: entryModel.nameLine
        line2: entryModel.detailLine
        fraction: entryModel.fraction
    }
    DialogOptions { model: entryModel }
}
