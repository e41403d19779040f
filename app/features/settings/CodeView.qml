import QtQuick
import Vantrel

// A sign-in code to approve on another device: the QR code of the address, the address to
// type, the code with Copy, the countdown and the buttons.
Item {
    id: root
    property CodeViewModel view
    signal newCode()
    signal cancelled()
    implicitHeight: view && view.hasCode ? withCode.implicitHeight : fetching.implicitHeight
    height: implicitHeight
    function focusFirst() { (view && view.hasCode ? openButton : cancelFetch).forceActiveFocus() }

    Column {
        id: fetching
        visible: !root.view || !root.view.hasCode
        spacing: 10
        VtText { text: "Getting a code…"; style: T.bodyMedium; color: VT.textDim }
        PillButton { id: cancelFetch; objectName: "cancelFetch"; title: "Cancel"; onActivated: root.cancelled() }
    }

    Row {
        id: withCode
        visible: root.view && root.view.hasCode
        spacing: 20
        QrBox { objectName: "codeQr"; text: root.view ? root.view.qrUrl : ""; size: 132 }
        Column {
            spacing: 6
            VtText { text: "Scan the code, or open"; style: T.labelMedium; color: VT.muted }
            VtText { text: root.view ? root.view.verifyUrl : ""; textFormat: Text.PlainText; style: T.semi(T.bodyLarge) }
            VtText { text: "and enter:"; style: T.labelMedium; color: VT.muted }
            Row {
                spacing: 14
                TextEdit {
                    objectName: "userCode"
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    text: root.view ? root.view.userCode : ""
                    font: T.spaced(T.extra(T.headlineSmall), 4)
                    color: VT.coral
                    anchors.verticalCenter: parent.verticalCenter
                }
                PillButton {
                    title: "Copy"
                    icon: "check"
                    anchors.verticalCenter: parent.verticalCenter
                    onActivated: copied.copy(root.view.userCode, "Code")
                }
            }
            VtText {
                objectName: "codeStatus"
                text: root.view ? root.view.statusLine : ""
                style: T.labelMedium
                color: root.view && root.view.expired ? VT.coral : VT.muted
            }
            Row {
                spacing: 10
                PillButton {
                    id: openButton
                    objectName: "openInBrowser"
                    primary: true
                    title: "Open in browser"
                    icon: "chevronRight"
                    onActivated: root.view.openInBrowser()
                }
                PillButton { objectName: "newCode"; title: "New code"; onActivated: root.newCode() }
                PillButton { objectName: "cancelCode"; title: "Cancel"; onActivated: root.cancelled() }
            }
        }
    }
    CopiedNote {
        id: copied
        parent: root.Window.window ? root.Window.window.contentItem : root
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        z: 1000
    }
}
