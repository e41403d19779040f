import QtQuick
import Vantrel

// One key panel (MDBList, Gemini): the header with the key's status, then the buttons that
// start editing, or the key field with Save, Cancel and "Get a key"; the error last.
Panel {
    id: root
    property KeyPanelModel panel
    objectName: "keyPanel:" + (panel ? panel.title : "")
    spacing: 12

    Connections {
        target: root.panel
        function onFieldCleared() {
            // Leaving the form puts the focus back on the button that opened it.
            const inside = root.focusHere()
            keyField.text = ""
            if (inside) Qt.callLater(() => editButton.forceActiveFocus())
        }
    }
    function focusHere() {
        const f = root.Window.activeFocusItem
        if (!f || !f.visible) return true
        for (let i = f; i; i = i.parent) if (i === root) return true
        return false
    }

    Row {
        width: parent.width
        spacing: 12
        IconTile { id: tile; icon: root.panel.icon; size: 30; anchors.verticalCenter: parent.verticalCenter }
        Column {
            width: parent.width - tile.width - dot.width - 24
            anchors.verticalCenter: parent.verticalCenter
            VtText { text: root.panel.title; style: T.bold(T.bodyLarge) }
            VtText {
                objectName: "keyHeader"
                width: parent.width
                text: root.panel.headerLine
                textFormat: Text.PlainText
                style: T.labelMedium
                color: VT.muted
                wrapMode: Text.Wrap
            }
        }
        StatusDot { id: dot; visible: root.panel.hasKey; on: true; anchors.verticalCenter: parent.verticalCenter }
    }

    Column {
        visible: root.panel.editing
        width: parent.width
        spacing: 12
        VtTextField {
            id: keyField
            objectName: "keyField"
            label: root.panel.fieldLabel
            hint: root.panel.fieldHint
            // A key is a secret: bullets here and on the on-screen keyboard.
            obscure: true
            fieldWidth: 520
            onSubmitted: (text) => root.panel.save(text)
            onVisibleChanged: if (visible) Qt.callLater(() => keyField.input.forceActiveFocus())
        }
        Row {
            spacing: 10
            PillButton {
                objectName: "keySave"
                primary: true
                title: root.panel.saveLabel
                enabled: !root.panel.busy
                onActivated: root.panel.save(keyField.text)
            }
            PillButton { objectName: "keyCancel"; title: "Cancel"; onActivated: root.panel.cancel() }
            PillButton { objectName: "keyGet"; title: "Get a key"; icon: "openNew"; onActivated: root.panel.openKeyPage() }
        }
    }
    Row {
        visible: !root.panel.editing
        spacing: 10
        PillButton {
            id: editButton
            objectName: "keyEdit"
            primary: !root.panel.hasKey
            title: root.panel.editLabel
            icon: "plus"
            onActivated: root.panel.edit()
        }
        PillButton {
            objectName: "keyRemove"
            visible: root.panel.hasKey
            title: root.panel.removeLabel
            icon: "close"
            onActivated: root.panel.remove()
        }
        PillButton {
            objectName: "keyGetIdle"
            visible: !root.panel.hasKey
            title: "Get a key"
            icon: "openNew"
            onActivated: root.panel.openKeyPage()
        }
    }

    VtText {
        objectName: "keyError"
        visible: root.panel.error !== ""
        width: parent.width
        text: root.panel.error
        textFormat: Text.PlainText
        style: T.bodySmall
        color: VT.amber
        wrapMode: Text.Wrap
    }
}
