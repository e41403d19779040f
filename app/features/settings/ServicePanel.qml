import QtQuick
import Vantrel

// One scrobbling service: the header, then "not set up", the pending code, the connected
// buttons or "Connect"; its error line last. When the body changes, the focus goes to its
// first control if it was inside the panel or went with a control that disappeared.
Panel {
    id: root
    property ServicePanelModel service
    objectName: "servicePanel:" + (service ? service.id : "")
    spacing: 12

    readonly property string form: service ? service.body : ""
    // The first form is the page being built: the focus stays where the screen put it.
    property string shownForm: ""
    onFormChanged: {
        const was = shownForm
        shownForm = form
        if (was !== "" && focusHere()) Qt.callLater(focusFirst)
    }
    function focusHere() {
        const f = root.Window.activeFocusItem
        if (!f || !f.visible || !f.activeFocusOnTab) return true
        for (let i = f; i; i = i.parent) if (i === root) return true
        return false
    }
    function focusFirst() {
        if (form === "code") openButton.forceActiveFocus()
        else if (form === "connected") syncButton.forceActiveFocus()
        else if (form === "connect") connectButton.forceActiveFocus()
    }

    Row {
        width: parent.width
        spacing: 12
        IconTile { id: tile; icon: root.service.icon; size: 30; anchors.verticalCenter: parent.verticalCenter }
        Column {
            width: parent.width - tile.width - dot.width - 24
            anchors.verticalCenter: parent.verticalCenter
            VtText { text: root.service.name; style: T.bold(T.bodyLarge) }
            VtText {
                objectName: "serviceHeader"
                width: parent.width
                text: root.service.headerLine
                textFormat: Text.PlainText
                style: T.labelMedium
                color: VT.muted
                wrapMode: Text.Wrap
            }
        }
        StatusDot {
            id: dot
            visible: root.service.connected
            on: true
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    VtText {
        objectName: "serviceNotSetUp"
        visible: root.form === "notSetUp"
        text: root.service.notSetUpText
        style: T.bodyMedium
        color: VT.textDim
    }

    Row {
        objectName: "serviceCode"
        visible: root.form === "code"
        spacing: 20
        QrBox { objectName: "serviceQr"; text: root.service.codeUrl; size: 120 }
        Column {
            spacing: 6
            VtText { objectName: "serviceGoTo"; text: root.service.goToLine; textFormat: Text.PlainText; style: T.bodyMedium }
            TextEdit {
                objectName: "serviceUserCode"
                readOnly: true
                selectByMouse: true
                activeFocusOnTab: false
                textFormat: TextEdit.PlainText
                text: root.service.userCode
                font: T.spaced(T.extra(T.headlineSmall), 4)
                color: VT.coral
            }
            VtText { text: "This page updates by itself once you've signed in."; style: T.labelMedium; color: VT.muted }
            Row {
                spacing: 10
                PillButton {
                    id: openButton
                    objectName: "serviceOpen"
                    primary: true
                    title: "Open in browser"
                    icon: "openNew"
                    onActivated: root.service.openInBrowser()
                }
                PillButton { objectName: "serviceCancel"; title: "Cancel"; icon: "close"; onActivated: root.service.cancel() }
            }
        }
    }

    Row {
        visible: root.form === "connected"
        spacing: 10
        PillButton {
            id: syncButton
            objectName: "serviceSync"
            title: "Sync now"
            icon: "refresh"
            enabled: root.service.syncEnabled
            onActivated: root.service.sync()
        }
        PillButton { objectName: "serviceDisconnect"; title: "Disconnect"; icon: "close"; onActivated: root.service.disconnect() }
    }

    PillButton {
        id: connectButton
        objectName: "serviceConnect"
        visible: root.form === "connect"
        primary: true
        title: root.service.connectLabel
        icon: "link"
        onActivated: root.service.connectService()
    }

    VtText {
        objectName: "serviceError"
        visible: root.service.error !== ""
        width: parent.width
        text: root.service.error
        textFormat: Text.PlainText
        style: T.bodySmall
        color: VT.amber
        wrapMode: Text.Wrap
    }
}
