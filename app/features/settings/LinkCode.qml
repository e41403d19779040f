import QtQuick
import Vantrel

// The account link's code: the QR code of the address, the account page to type, the code in
// groups of four with Copy, the status line (the only part a tick redraws) and the buttons.
Item {
    id: root
    property LinkCodeModel view
    signal newCode()
    signal cancelled()
    implicitHeight: row.implicitHeight
    height: implicitHeight
    function focusFirst() { (view && view.hasCode ? openButton : newButton).forceActiveFocus() }

    Row {
        id: row
        spacing: 20
        QrBox {
            objectName: "linkQr"
            visible: root.view.hasCode
            text: root.view.url
            size: 132
        }
        Column {
            spacing: 6
            VtText { text: "Scan the code, or open"; style: T.labelMedium; color: VT.muted }
            VtText { objectName: "linkPage"; text: root.view.pageText; textFormat: Text.PlainText; style: T.semi(T.bodyLarge) }
            VtText { text: "sign in, choose Link a TV and enter:"; style: T.labelMedium; color: VT.muted }
            Row {
                visible: root.view.hasCode
                spacing: 14
                TextEdit {
                    objectName: "linkUserCode"
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnTab: false
                    textFormat: TextEdit.PlainText
                    text: root.view.groupedCode
                    font: T.spaced(T.bold(T.headlineSmall), 4)
                    color: VT.coral
                    anchors.verticalCenter: parent.verticalCenter
                }
                PillButton {
                    objectName: "linkCopy"
                    title: "Copy"
                    icon: "check"
                    anchors.verticalCenter: parent.verticalCenter
                    onActivated: copied.copy(root.view.copyText, "Code")
                }
            }
            VtText {
                objectName: "linkStatus"
                text: root.view.statusLine
                textFormat: Text.PlainText
                style: T.labelMedium
                color: root.view.statusIsError ? VT.error : VT.muted
            }
            Row {
                spacing: 10
                PillButton {
                    id: openButton
                    objectName: "linkOpen"
                    visible: root.view.hasCode
                    primary: true
                    title: "Open in browser"
                    icon: "openNew"
                    onActivated: root.view.openInBrowser()
                }
                PillButton { id: newButton; objectName: "linkNewCode"; title: "New code"; icon: "refresh"; onActivated: root.newCode() }
                PillButton { objectName: "linkCancel"; title: "Cancel"; icon: "close"; onActivated: root.cancelled() }
            }
        }
    }
    CopiedNote {
        id: copied
        objectName: "linkCopied"
        parent: root.Window.window ? root.Window.window.contentItem : root
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        z: 1000
    }
}
