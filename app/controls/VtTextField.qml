import QtQuick
import Vantrel

// A labelled one-line text box. Enter emits submitted(), every edit edited(). Remote input
// opens the on-screen keyboard and leaves the box at its edges (Up and Down always, Left at
// the start, Right at the end); the other arrows move the caret.
Item {
    id: root
    property string label
    property string hint
    property alias text: input.text
    property bool obscure: false
    property bool autofocus: false
    property int inputHints: Qt.ImhNone
    property real fieldWidth: 0
    property int maximumLength: 32767
    property alias input: input
    readonly property bool hovered: hover.hovered && !InputMode.ignoring
    signal submitted(string text)
    signal edited(string text)

    width: fieldWidth > 0 ? fieldWidth : implicitWidth
    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 5
        VtText {
            visible: root.label !== ""
            text: root.label
            style: T.semi(T.labelMedium)
            color: VT.muted
        }
        Rectangle {
            id: box
            width: parent.width
            height: input.implicitHeight + 18
            radius: 12
            color: input.activeFocus ? VT.raised : VT.black(0.28)
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? VT.coral : (root.hovered ? VT.white(0.35) : VT.white(0.12))
            Behavior on color { ColorAnimation { duration: 140 } }
            Behavior on border.color { ColorAnimation { duration: 140 } }
            HoverHandler { id: hover }
            // A press anywhere in the box, its padding included, puts the typing in it.
            TapHandler {
                onTapped: if (!input.activeFocus) input.forceActiveFocus(Qt.MouseFocusReason)
            }

            TextInput {
                id: input
                x: 14
                width: parent.width - 28
                anchors.verticalCenter: parent.verticalCenter
                font: T.bodyMedium
                color: VT.text
                selectionColor: VT.coral
                clip: true
                activeFocusOnTab: true
                echoMode: root.obscure ? TextInput.Password : TextInput.Normal
                passwordCharacter: "\u2022"
                inputMethodHints: root.inputHints | (root.obscure ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : 0)
                maximumLength: root.maximumLength
                cursorDelegate: Rectangle { width: 2; color: VT.coral; visible: input.cursorVisible }
                Component.onCompleted: if (root.autofocus) Qt.callLater(() => FocusNav.autofocus(input))
                onAccepted: root.submitted(text)
                onTextEdited: root.edited(text)

                VtText {
                    anchors.fill: parent
                    visible: input.text === ""
                    text: root.hint
                    style: T.bodyMedium
                    color: VT.muted
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
