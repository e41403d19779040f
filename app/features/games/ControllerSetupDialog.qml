import QtQuick
import Vantrel

// Player 1's controller, one press at a time: the 20 roles on the left, the one asked for on the
// right, and Skip, Start over, Cancel and, once all are done, Save. The presses come from the
// core's capture mode, so the pad does not move the focus while it is asked.
VtDialog {
    id: dialog
    objectName: "controllerSetupDialog"
    property var dialogHost
    dialogWidth: 820

    ControllerSetupModel {
        id: setup
        onDone: Qt.callLater(function() { saveButton.forceActiveFocus() })
        onSaved: if (dialog.dialogHost) dialog.dialogHost.close()
    }
    function close() {
        setup.finish()
        if (dialog.dialogHost) dialog.dialogHost.close()
    }

    VtText { text: "Set up a controller"; style: T.bold(T.headlineSmall) }

    Column {
        visible: setup.step < 0
        width: parent.width
        spacing: 10
        VtIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "remote"; size: 56; color: VT.coral }
        VtText {
            objectName: "setupWaiting"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Press any button on the controller you want to set up"
            style: T.bold(T.titleMedium)
        }
        VtText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Xbox-style controllers. Use the mouse or keyboard for Skip and Cancel."
            style: T.bodySmall
            color: VT.textDim
        }
    }

    Row {
        visible: setup.step >= 0
        width: parent.width
        height: 340
        spacing: 20
        ListView {
            id: roleList
            width: 300
            height: parent.height
            clip: true
            model: setup.roles
            currentIndex: Math.min(setup.step, 19)
            keyNavigationEnabled: false
            delegate: Item {
                required property var modelData
                width: roleList.width
                height: 26
                VtIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: parent.modelData.state === "current" ? "chevronRight" : parent.modelData.state === "bound" ? "check" : "close"
                    size: 14
                    color: parent.modelData.state === "current" ? VT.coral : parent.modelData.state === "bound" ? "#6FD16F" : VT.muted
                }
                VtText {
                    x: 22
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.modelData.label
                    style: T.semi(T.bodyMedium)
                    color: parent.modelData.state === "current" ? VT.text : VT.textDim
                }
                VtText {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    text: parent.modelData.shown
                    style: T.labelSmall
                    color: VT.muted
                }
            }
        }
        Column {
            width: parent.width - roleList.width - 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            VtIcon { visible: setup.step === 20; anchors.horizontalCenter: parent.horizontalCenter; name: "check"; size: 48; color: "#6FD16F" }
            VtText { objectName: "setupAllSet"; visible: setup.step === 20; anchors.horizontalCenter: parent.horizontalCenter; text: "All set"; style: T.bold(T.headlineSmall) }
            VtText { visible: setup.step === 20; anchors.horizontalCenter: parent.horizontalCenter; text: "Save to use this layout in every game."; color: VT.textDim }
            VtText { visible: setup.step < 20; anchors.horizontalCenter: parent.horizontalCenter; text: "Press"; color: VT.textDim }
            VtText { objectName: "setupRole"; visible: setup.step < 20; anchors.horizontalCenter: parent.horizontalCenter; text: setup.label; style: T.bold(T.displaySmall); color: VT.coral }
            VtText { visible: setup.step < 20 && text !== ""; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: setup.hint; color: VT.textDim; wrapMode: Text.WordWrap }
            VtText { objectName: "setupCounter"; visible: setup.step < 20; anchors.horizontalCenter: parent.horizontalCenter; text: setup.counter; style: T.labelSmall; color: VT.muted }
            VtText {
                objectName: "setupError"
                visible: setup.error !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: setup.error
                color: VT.coral
                wrapMode: Text.WordWrap
            }
        }
    }

    Item {
        width: parent.width
        // As tall as the taller side: before the first press only Cancel shows, on the right.
        height: Math.max(buttons.height, endButtons.height)
        Row {
            id: buttons
            spacing: 10
            PillButton { objectName: "setupSkip"; visible: setup.step >= 0 && setup.step < 20; title: "Skip"; icon: "skip"; onActivated: setup.skip() }
            PillButton { objectName: "setupStartOver"; visible: setup.step > 0; title: "Start over"; icon: "restart"; onActivated: setup.startOver() }
        }
        Row {
            id: endButtons
            anchors.right: parent.right
            spacing: 10
            PillButton { objectName: "setupCancel"; autofocus: true; title: "Cancel"; onActivated: dialog.close() }
            PillButton {
                id: saveButton
                objectName: "setupSave"
                visible: setup.step === 20
                primary: true
                enabled: setup.canSave
                title: setup.saving ? "Saving…" : "Save"
                icon: "check"
                onActivated: setup.save()
            }
        }
    }
}
