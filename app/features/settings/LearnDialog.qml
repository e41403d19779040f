import QtQuick
import Vantrel

// Learning one remote's buttons: nine main steps, then the free part where each press asks
// the picker. Learning runs from the dialog's opening to its closing, however it closes.
VtDialog {
    id: dialog
    objectName: "learnDialog"
    property var dialogHost
    property Item page
    property alias deviceId: learn.deviceId
    readonly property LearnDialogModel model: LearnDialogModel { id: learn; input: RemoteInput }

    dialogWidth: 480
    Component.onCompleted: learn.open()
    Component.onDestruction: learn.close()

    function close() { if (dialogHost) dialogHost.close() }

    Connections {
        target: learn
        function onPickRequested(label, action, defaultAction) {
            dialog.page.showPicker(label, action, defaultAction, function(pick) {
                if (pick === undefined || pick === null) learn.cancelPick()
                else if (pick.action === null || pick.action === undefined) learn.pickDefault()
                else learn.pickAction(pick.action)
            })
        }
        // "Skip" goes with the main steps; in the free part "Finish" is the one control, so
        // it keeps the dialog's focus: on reaching it, and when the picker gives the focus back.
        function onStepChanged() { Qt.callLater(dialog.keepFocus) }
        function onStatusChanged() { Qt.callLater(dialog.keepFocus) }
    }
    function keepFocus() {
        if (learn.freeMode && !finishButton.activeFocus && (dialog.activeFocus || skipButton.activeFocus))
            finishButton.forceActiveFocus()
    }

    VtText {
        objectName: "learnTitle"
        width: parent.width
        text: learn.title
        textFormat: Text.PlainText
        style: T.bold(T.titleMedium)
        wrapMode: Text.Wrap
    }
    VtText {
        objectName: "learnStep"
        visible: !learn.freeMode
        text: learn.stepText
        style: T.labelMedium
        color: VT.muted
    }
    Row {
        visible: !learn.freeMode
        width: parent.width
        spacing: 14
        IconTile { id: learnTile; icon: "remote"; highlighted: true; size: 44 }
        VtText {
            objectName: "learnPrompt"
            width: parent.width - learnTile.width - 14
            anchors.verticalCenter: parent.verticalCenter
            text: learn.prompt
            style: T.bold(T.bodyLarge)
            wrapMode: Text.Wrap
        }
    }
    Rectangle {
        visible: !learn.freeMode
        width: parent.width
        height: 4
        radius: 2
        color: VT.white(0.1)
        Rectangle {
            objectName: "learnProgress"
            width: parent.width * learn.progress
            height: parent.height
            radius: 2
            color: VT.coral
        }
    }
    VtText {
        objectName: "learnFree"
        visible: learn.freeMode
        width: parent.width
        text: learn.prompt
        style: T.bodyMedium
        wrapMode: Text.Wrap
    }
    VtText {
        objectName: "learnResult"
        visible: learn.result !== ""
        width: parent.width
        text: learn.result
        textFormat: Text.PlainText
        style: T.semi(T.bodyMedium)
        color: VT.good
        wrapMode: Text.Wrap
    }
    VtText {
        width: parent.width
        text: "The remote's buttons only get recorded while this is open. Use the mouse or keyboard to skip or finish."
        style: T.bodySmall
        color: VT.muted
        wrapMode: Text.Wrap
    }
    Item {
        width: parent.width
        height: finishButton.implicitHeight
        PillButton {
            id: skipButton
            objectName: "learnSkip"
            visible: !learn.freeMode
            title: "Skip"
            onActivated: learn.skip()
        }
        PillButton {
            id: finishButton
            objectName: "learnFinish"
            anchors.right: parent.right
            title: learn.freeMode ? "Finish" : "Stop"
            primary: learn.freeMode
            onActivated: dialog.close()
        }
    }
}
