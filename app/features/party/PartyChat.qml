import QtQuick
import QtQuick.Controls.Basic
import Vantrel

// The party's chat, docked by the player over its right edge: the code, who is in, the messages
// (newest at the bottom) and a box to type in, which takes the focus after the first frame and
// keeps it after each send. Names and texts are other people's: drawn as plain text.
Rectangle {
    id: chat
    objectName: "partyChat"
    signal close()
    property alias field: field

    width: 340
    color: Qt.rgba(0.05, 0.06, 0.09, 0.94)

    function send() {
        WatchParty.say(field.text)
        field.text = ""
    }

    Column {
        id: head
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 6
        Item {
            width: parent.width
            height: closeButton.height
            VtText {
                objectName: "chatHeader"
                anchors.verticalCenter: parent.verticalCenter
                text: "Party " + (WatchParty.code || "")
                style: T.bold(T.titleSmall)
                color: VT.coral
            }
            PlayerIconButton {
                id: closeButton
                objectName: "chatClose"
                anchors.right: parent.right
                icon: "close"
                tooltip: "Close (Esc)"
                onActivated: chat.close()
            }
        }
        VtText {
            objectName: "chatMembers"
            width: parent.width
            text: WatchParty.memberLine
            style: T.bodySmall
            color: "#ADB0BE"
            wrapMode: Text.Wrap
            elide: Text.ElideNone
        }
    }

    ListView {
        id: list
        objectName: "chatMessages"
        anchors { left: parent.left; right: parent.right; top: head.bottom; bottom: input.top; margins: 16 }
        clip: true
        spacing: 6
        verticalLayoutDirection: ListView.BottomToTop
        // Lines pushed out of view by new ones come back as the new ones.
        reuseItems: true
        // Newest first, drawn from the bottom up.
        model: WatchParty.chatLines
        delegate: Text {
            objectName: "chatLine"
            required property string sender
            required property string line
            required property bool notice
            width: list.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: T.bodyMedium
            color: notice ? "#7C7F8C" : VT.text
            opacity: notice ? 0.8 : 1
            text: notice ? line : sender + "  " + line
            // The sender in the accent colour, over the plain line's start.
            Text {
                visible: !parent.notice
                textFormat: Text.PlainText
                font: parent.font
                color: VT.coral
                text: parent.sender
                Rectangle { anchors.fill: parent; z: -1; color: chat.color }
            }
        }
    }

    Row {
        id: input
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 8
        VtTextField {
            id: field
            objectName: "chatField"
            width: parent.width - sendButton.width - parent.spacing
            hint: "Say something"
            maximumLength: 300
            autofocus: true
            onSubmitted: chat.send()
        }
        PlayerIconButton {
            id: sendButton
            objectName: "chatSend"
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevronRight"
            tooltip: "Send"
            onActivated: chat.send()
        }
    }
}
