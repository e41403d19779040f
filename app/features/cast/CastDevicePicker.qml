import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// The device picker: "Cast to a TV", a spinner while the receivers are looked for, one row per
// receiver (the first focused; choosing one closes the dialog with it), or the sentence for none
// found; then "Search again" (while no search runs) and, at the right, "Cancel". Receivers'
// names and models are their own texts: drawn as plain text. Shown by pickCastDevice (see
// PlayerCastControl.qml), which answers the receiver object or null.
VtDialog {
    id: dialog
    objectName: "castPicker"
    property Item dialogHost: null

    dialogWidth: 460
    spacing: 14

    function close(result) { if (dialogHost) dialogHost.close(result) }

    DevicePickerModel { id: picker }
    Component.onCompleted: picker.search()

    VtText {
        text: "Cast to a TV"
        style: T.bold(T.titleLarge)
    }
    Row {
        visible: picker.searching
        spacing: 10
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            running: picker.searching
        }
        VtText {
            objectName: "castSearching"
            anchors.verticalCenter: parent.verticalCenter
            text: "Looking for Chromecasts and Google TVs\u2026"
            style: T.bodyMedium
            color: VT.textDim
        }
    }
    VtText {
        objectName: "castNoneFound"
        width: parent.width
        visible: picker.empty
        text: "None found. The TV has to be on and on the same Wi-Fi as this PC."
        style: T.bodyMedium
        color: VT.textDim
        wrapMode: Text.Wrap
    }
    Repeater {
        model: picker.rows
        DialogOption {
            objectName: "castDevice" + index
            width: parent ? parent.width : 0
            icon: "cast"
            title: modelData.name
            subtitle: modelData.model
            autofocus: index === 0
            onActivated: dialog.close(modelData.device)
        }
    }
    Item {
        width: parent.width
        height: cancel.height
        PillButton {
            objectName: "castSearchAgain"
            visible: !picker.searching
            title: "Search again"
            icon: "refresh"
            onActivated: picker.search()
        }
        PillButton {
            id: cancel
            objectName: "castCancel"
            anchors.right: parent.right
            title: "Cancel"
            icon: "close"
            autofocus: picker.searching
            onActivated: dialog.close(null)
        }
    }
}
