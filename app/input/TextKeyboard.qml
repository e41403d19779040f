import QtQuick
import Vantrel

// The dialog keyboard for a text box: every key edits the box directly; Done closes the
// keyboard and submits the box.
VtDialog {
    id: dialog
    property QtObject box
    property var dialogHost

    dialogWidth: 640
    padding: 20
    spacing: 8

    // A real keyboard types into the box too while the keyboard is open (the model's onKey,
    // offered every key before the focused on-screen key).
    readonly property QtObject typedKeys: model

    TextKeyboardModel {
        id: model
        box: dialog.box
        onCloseRequested: if (dialog.dialogHost) dialog.dialogHost.close()
    }

    Rectangle {
        width: parent.width
        height: display.implicitHeight + 24
        radius: 12
        color: VT.white(0.05)
        border.color: VT.coral
        border.width: 1.5
        VtText {
            id: display
            x: 14; y: 12
            width: parent.width - 28
            text: model.display
            style: T.bodyLarge
            maximumLineCount: 2
            wrapMode: Text.WrapAnywhere
            elide: Text.ElideRight
        }
    }
    Item { width: 1; height: 4 }

    Repeater {
        model: model.rows
        delegate: Row {
            required property string modelData
            required property int index
            // A row being taken down has no parent for a moment.
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            spacing: 6
            Repeater {
                model: modelData.split("")
                delegate: TextKeyboardKey {
                    required property string modelData
                    objectName: "key-" + modelData
                    width: 50
                    label: { model.shift; return model.keyLabel(modelData) }  // follows Shift
                    onActivated: model.type(modelData)
                }
            }
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        // The chevron turned upwards is the Shift arrow.
        TextKeyboardKey { objectName: "key-shift"; width: 96; icon: "chevronRight"; iconRotation: -90; label: "Shift"
                          highlighted: model.shift; onActivated: model.toggleShift() }
        TextKeyboardKey { objectName: "key-space"; width: 150; label: "Space"; onActivated: model.space() }
        TextKeyboardKey { objectName: "key-delete"; width: 96; icon: "back"; label: "Delete"; onActivated: model.deleteLast() }
        TextKeyboardKey { objectName: "key-clear"; width: 80; label: "Clear"; onActivated: model.clear() }
        TextKeyboardKey { objectName: "key-done"; width: 110; icon: "check"; label: "Done"; accent: true; onActivated: model.done() }
    }

    // The "q" key takes the focus after the first frame.
    Timer {
        interval: 0
        running: true
        onTriggered: {
            const q = dialog.findKey(dialog, "key-q")
            if (q) q.forceActiveFocus()
        }
    }
    function findKey(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findKey(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function restoreFocus() { model.restoreFocus() }
}
