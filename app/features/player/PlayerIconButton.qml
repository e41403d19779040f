import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// One round button of the player's overlay: a glyph, a tooltip after 600 ms of hovering, the
// remote's selection ring and a dot marking a function that is switched on.
PlayerSelectionRing {
    id: button
    property string glyph
    property string icon
    property string label // text in place of a glyph (the speed button)
    property color labelColor: VT.text
    property string tooltip
    property bool large: false
    property bool dot: false
    property alias surface: surface
    // Whether the focus engine's arrows reach it; the overlay's row is moved by its own
    // selection, which the keyboard focus follows.
    property bool arrowTarget: true
    signal activated()
    // The keyboard focus came to the button (a pointer's press, the focus engine): the
    // overlay's selection follows, and its ring is the one drawn.
    signal focused()

    width: large ? 56 : 44
    height: large ? 56 : 44

    FocusSurface {
        id: surface
        anchors.fill: parent
        radius: width / 2
        containerColor: button.large ? VT.white(0.16) : "transparent"
        focusedContainerColor: VT.white(0.24)
        // The selection ring around the button is the one ring.
        ringColor: "transparent"
        activeFocusOnTab: button.arrowTarget && enabled
        onActivated: button.activated()
        onActiveFocusChanged: if (activeFocus) button.focused()

        VtIcon {
            anchors.centerIn: parent
            name: button.icon
            size: button.large ? 28 : 22
            color: "white"
        }
        Text {
            anchors.centerIn: parent
            visible: button.icon === ""
            text: button.label !== "" ? button.label : button.glyph
            textFormat: Text.PlainText
            color: button.label !== "" ? button.labelColor : "white"
            font: button.label !== "" ? T.bold(T.labelLarge) : T.sized(T.titleMedium, button.large ? 26 : 19)
        }
        Rectangle {
            visible: button.dot
            width: 8; height: 8; radius: 4
            color: VT.amber
            x: parent.width - 12; y: 4
        }
        ToolTip.visible: surface.hovered && button.tooltip !== ""
        ToolTip.delay: 600
        ToolTip.text: button.tooltip
    }
}
