import QtQuick
import Vantrel

// The account service's panel: the eyebrow, then signed in, signed out or the link view. When
// the body changes, the focus goes to its first control if it was inside the panel or went
// with a control that disappeared.
Panel {
    id: root
    property VantrelPanelModel panel
    objectName: "vantrelPanel"
    spacing: 12

    readonly property string form: !panel ? "" : panel.body + (panel.link.hasCode ? ":code" : "")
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
        if (panel.body === "signedIn") syncButton.forceActiveFocus()
        else if (panel.body === "signedOut") linkButton.forceActiveFocus()
        else linkCode.focusFirst()
    }

    Eyebrow {
        objectName: "vantrelEyebrow"
        text: root.panel.eyebrow
        textFormat: Text.PlainText
        color: VT.coral
    }

    Column {
        objectName: "vantrelSignedIn"
        visible: root.panel.body === "signedIn"
        width: parent.width
        spacing: 12
        Row {
            spacing: 12
            Avatar { name: root.panel.avatarName; size: 36; anchors.verticalCenter: parent.verticalCenter }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                VtText { objectName: "accountName"; text: root.panel.displayName; textFormat: Text.PlainText; style: T.bold(T.bodyLarge) }
                VtText {
                    objectName: "accountEmail"
                    visible: root.panel.email !== ""
                    text: root.panel.email
                    textFormat: Text.PlainText
                    style: T.labelMedium
                    color: VT.muted
                }
            }
        }
        Row {
            spacing: 8
            StatusDot { on: root.panel.statusOn; anchors.verticalCenter: parent.verticalCenter }
            VtText {
                objectName: "accountStatus"
                text: root.panel.statusLine
                textFormat: Text.PlainText
                style: T.labelMedium
                color: root.panel.statusIsError ? VT.error : VT.muted
            }
        }
        Row {
            spacing: 10
            PillButton {
                id: syncButton
                objectName: "accountSync"
                primary: true
                title: "Sync now"
                icon: "refresh"
                onActivated: root.panel.syncNow()
            }
            PillButton { objectName: "accountSignOut"; title: "Sign out"; icon: "back"; onActivated: root.panel.signOut() }
        }
        VtText {
            width: parent.width
            text: root.panel.signedInNote
            textFormat: Text.PlainText
            style: T.bodySmall
            color: VT.muted
            wrapMode: Text.Wrap
        }
    }

    Column {
        objectName: "vantrelSignedOut"
        visible: root.panel.body === "signedOut"
        width: parent.width
        spacing: 12
        VtText {
            width: Math.min(parent.width, 720)
            text: root.panel.signedOutText
            textFormat: Text.PlainText
            style: T.bodyMedium
            color: VT.textDim
            wrapMode: Text.Wrap
        }
        VtText {
            objectName: "accountError"
            visible: root.panel.error !== ""
            width: parent.width
            text: root.panel.error
            textFormat: Text.PlainText
            style: T.bodySmall
            color: VT.error
            wrapMode: Text.Wrap
        }
        PillButton {
            id: linkButton
            objectName: "linkComputer"
            primary: true
            title: "Link this computer"
            icon: "link"
            onActivated: root.panel.startLink()
        }
        VtText {
            text: "No password needed here: you approve the link from your phone or browser."
            style: T.bodySmall
            color: VT.muted
        }
    }

    LinkCode {
        id: linkCode
        visible: root.panel.body === "link"
        width: parent.width
        view: root.panel.link
        onNewCode: root.panel.startLink()
        onCancelled: root.panel.cancelLink()
    }
}
