import QtQuick
import Vantrel

// The four-digit PIN dialog: the dots, the core's message after a refusal, the keypad with
// "1" focused, and Cancel. The fourth digit submits; a success closes the dialog.
VtDialog {
    id: dialog
    objectName: "pinDialog"
    property var dialogHost
    property string title
    property string command
    property var args: ({})
    readonly property PinDialogModel model: PinDialogModel { id: pin; title: dialog.title }

    dialogWidth: 340
    Component.onCompleted: pin.submitTo(command, args)

    function close() { if (dialogHost) dialogHost.close() }
    Connections { target: pin; function onAccepted() { dialog.close() } }

    Keys.onPressed: (event) => { if (pin.onKey(event.key, event.text)) event.accepted = true }

    VtText {
        width: parent.width
        text: pin.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        style: T.bold(T.titleMedium)
        wrapMode: Text.Wrap
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 14
        Repeater {
            model: 4
            delegate: Rectangle {
                required property int index
                objectName: "pinDot"
                width: 16
                height: 16
                radius: 8
                border.width: 1.5
                border.color: VT.white(0.4)
                color: index < pin.entered ? VT.coral : "transparent"
            }
        }
    }
    VtText {
        objectName: "pinError"
        visible: pin.error !== ""
        width: parent.width
        text: pin.error
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        style: T.bodySmall
        color: VT.error
        wrapMode: Text.Wrap
    }
    Grid {
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 3
        spacing: 10
        Repeater {
            model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "\u232B"]
            delegate: Item {
                required property string modelData
                width: 76
                height: 56
                FocusSurface {
                    objectName: "pinKey:" + modelData
                    anchors.fill: parent
                    visible: modelData !== ""
                    enabled: visible
                    autofocus: modelData === "1"
                    radius: 14
                    containerColor: VT.white(0.07)
                    focusedContainerColor: VT.white(0.18)
                    ringColor: VT.white(0.55)
                    ringWidth: 1.5
                    onActivated: pin.press(modelData)
                    VtText { anchors.centerIn: parent; text: modelData; style: T.bold(T.titleLarge) }
                }
            }
        }
    }
    PillButton {
        objectName: "pinCancel"
        anchors.horizontalCenter: parent.horizontalCenter
        title: "Cancel"
        onActivated: dialog.close()
    }
}
