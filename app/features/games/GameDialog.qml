import QtQuick
import Vantrel

// Everything about one retro game and how to start it: play from the start, load a save slot,
// or mark it completed. It follows the library's state; a refused launch keeps the dialog open
// with the core's sentence in amber.
VtDialog {
    id: dialog
    objectName: "gameDialog"
    property var dialogHost
    property string gameId
    property Item screen
    dialogWidth: 760

    GameDialogModel {
        id: game
        gameId: dialog.gameId
        onLaunched: if (dialog.dialogHost) dialog.dialogHost.close()
    }
    readonly property var info: game.game

    Row {
        visible: game.known
        width: parent.width
        spacing: 24
        GameArt {
            width: 200
            height: 200 / 0.72
            game: dialog.info
            radius: 12
        }
        Column {
            width: parent.width - 224
            spacing: 10
            Eyebrow { text: dialog.info.systemName || ""; color: VT.amber }
            VtText {
                objectName: "gameTitle"
                width: parent.width
                text: dialog.info.title || ""
                style: T.bold(T.headlineSmall)
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            VtText {
                visible: text !== ""
                width: parent.width
                text: dialog.info.facts || ""
                style: T.bodyMedium
                color: VT.textDim
            }
            VtText {
                objectName: "gameDescription"
                width: parent.width
                text: game.descriptionText
                style: T.bodyMedium
                color: VT.textDim
                wrapMode: Text.WordWrap
                maximumLineCount: 6
                elide: Text.ElideRight
            }
            VtText {
                objectName: "gamePlayLine"
                width: parent.width
                text: game.playLine
                style: T.labelLarge
                color: VT.textDim
            }
            DialogOption {
                objectName: "gamePlay"
                width: parent.width
                icon: "play"
                title: game.playTitle
                subtitle: "Start from the beginning, or from the game’s own saves"
                highlighted: true
                autofocus: true
                onActivated: game.play(0)
            }
            DialogOption {
                objectName: "gameLoad"
                width: parent.width
                icon: "rewind"
                title: "Load game"
                subtitle: "Continue from one of your four save slots"
                onActivated: if (dialog.screen) dialog.screen.pickSlot(dialog.gameId, function(slot) {
                    if (slot !== undefined && slot !== null) game.play(slot)
                })
            }
            DialogOption {
                objectName: "gameComplete"
                width: parent.width
                icon: "star"
                title: dialog.info.completed ? "Completed" : "Mark as completed"
                subtitle: dialog.info.completed ? "Counts toward your completion. Select to undo."
                                                : "Finished it? It counts toward your completion"
                onActivated: game.toggleCompleted()
            }
            VtText {
                objectName: "gameError"
                visible: game.error !== ""
                width: parent.width
                text: game.error
                style: T.bodyMedium
                color: VT.amber
                wrapMode: Text.WordWrap
            }
        }
    }
}
