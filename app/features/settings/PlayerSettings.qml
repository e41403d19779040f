import QtQuick
import Vantrel

// The player page: its blocks in the model's order. The controls are made once; each
// "playerSettings" event only changes which chip is selected, which switch is on and the
// preview, so the focused control keeps the focus.
FocusScope {
    id: page
    objectName: "playerSettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    // The part of the page in view, in its own coordinates, set by the screen that scrolls it.
    // A block wholly outside is not drawn: the software renderer paid for the blocks below the
    // fold at every frame, nearly as much as for those in view. Opacity, not visibility, so the
    // arrows still reach a hidden block's controls, and the screen scrolls them into view.
    property real viewTop: Number.NEGATIVE_INFINITY
    property real viewBottom: Number.POSITIVE_INFINITY

    readonly property PlayerSettingsModel model: PlayerSettingsModel { id: model }
    Component.onCompleted: model.start()

    Component { id: externalBlock; ExternalPanel {} }
    Component { id: switchesBlock; SwitchPanel { model: page.model } }
    Component { id: previewBlock; SubtitlePreview { model: page.model } }
    Component { id: choiceBlock; ChoicePanel { model: page.model } }
    Component {
        id: noteBlock
        VtText {
            property var block: ({})
            unscaled: true
            text: block.note || ""
            style: T.bodySmall
            color: VT.muted
            wrapMode: Text.Wrap
        }
    }

    // A chip's label is semi-bold, and bold while the chip is selected; it is drawn with the
    // system's glyphs at its own size and with scalable ones while the chip grows with the focus.
    // The first presses each asked a glyph cache for a letter it didn't have in the other weight,
    // and growing the cache's texture stalled those frames; the page's first frame makes every
    // chip letter in both weights and both kinds once, out of sight, and the warmer then goes.
    Loader {
        id: glyphWarmer
        x: -10000
        sourceComponent: Column {
            id: warmed
            readonly property string letters: page.model.blocks.filter(b => b.kind === "choice")
                                                  .map(b => b.chips.join(" ")).join(" ")
            // Semi-bold and bold, each scalable and unscaled.
            Repeater {
                model: 4
                VtText {
                    required property int index
                    text: warmed.letters
                    style: T.w(T.labelLarge, index % 2 ? 700 : 600)
                    unscaled: index >= 2
                }
            }
        }
        Connections {
            target: glyphWarmer.active ? page.Window.window : null
            function onFrameSwapped() { glyphWarmer.active = false }
        }
    }

    Column {
        id: column
        width: parent.width
        spacing: 12
        Repeater {
            model: page.model.blocks
            delegate: Loader {
                required property var modelData
                width: column.width
                visible: modelData.key !== "upNextSeconds" || page.model.countdownShown
                opacity: y + height >= page.viewTop && y <= page.viewBottom ? 1 : 0
                sourceComponent: ({ external: externalBlock, switches: switchesBlock, preview: previewBlock,
                                    choice: choiceBlock, note: noteBlock })[modelData.kind]
                onLoaded: { item.block = modelData; item.width = Qt.binding(() => width) }
            }
        }
    }
}
