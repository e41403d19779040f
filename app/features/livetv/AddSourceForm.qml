import QtQuick
import Vantrel

// The add-source form: an M3U playlist link or an Xtream Codes login. Each box keeps its text
// when the kind changes, and every box goes to the core as typed; the core checks them.
Rectangle {
    id: root
    objectName: "liveAddSource"
    property bool autofocusFirst: false
    readonly property alias form: form
    radius: 14
    color: VT.white(0.04)
    implicitHeight: column.implicitHeight + 32

    AddSourceModel {
        id: form
        onCleared: {
            nameBox.text = ""; urlBox.text = ""; epgBox.text = ""
            serverBox.text = ""; userBox.text = ""; passwordBox.text = ""
        }
    }

    Column {
        id: column
        x: 16; y: 16
        width: parent.width - 32
        spacing: 12
        Row {
            spacing: 10
            ChipButton {
                objectName: "liveKindM3u"
                label: "M3U playlist"
                selected: !form.xtream
                autofocus: root.autofocusFirst
                onActivated: form.xtream = false
            }
            ChipButton {
                objectName: "liveKindXtream"
                label: "Xtream Codes login"
                selected: form.xtream
                onActivated: form.xtream = true
            }
        }
        // The playlist's boxes.
        Column {
            width: parent.width
            spacing: 10
            visible: !form.xtream
            VtTextField {
                id: urlBox
                objectName: "liveUrl"
                width: parent.width
                label: "Playlist link"
                hint: "https://…/playlist.m3u"
                inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                onTextChanged: form.url = text
                onSubmitted: form.add()
            }
            VtTextField {
                id: epgBox
                objectName: "liveEpgUrl"
                width: parent.width
                label: "TV guide link (optional)"
                hint: "XMLTV, if the playlist doesn't name one"
                inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                onTextChanged: form.epgUrl = text
                onSubmitted: form.add()
            }
        }
        // The login's boxes.
        Column {
            width: parent.width
            spacing: 10
            visible: form.xtream
            VtTextField {
                id: serverBox
                objectName: "liveServer"
                width: parent.width
                label: "Server"
                hint: "http://tv.example.com:8080"
                inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                onTextChanged: form.server = text
            }
            Row {
                width: parent.width
                spacing: 10
                VtTextField {
                    id: userBox
                    objectName: "liveUsername"
                    width: (parent.width - 10) / 2
                    label: "Username"
                    inputHints: Qt.ImhNoAutoUppercase
                    onTextChanged: form.username = text
                }
                VtTextField {
                    id: passwordBox
                    objectName: "livePassword"
                    width: (parent.width - 10) / 2
                    label: "Password"
                    obscure: true
                    onTextChanged: form.password = text
                    onSubmitted: form.add()
                }
            }
        }
        VtTextField {
            id: nameBox
            objectName: "liveName"
            width: parent.width
            label: "Name (optional)"
            onTextChanged: form.name = text
        }
        Row {
            width: parent.width
            spacing: 14
            PillButton {
                id: addButton
                objectName: "liveAdd"
                primary: true
                icon: "plus"
                title: form.addLabel
                enabled: !form.busy
                onActivated: form.add()
            }
            VtText {
                objectName: "liveAddMessage"
                anchors.verticalCenter: addButton.verticalCenter
                width: parent.width - addButton.width - 14
                visible: form.message !== ""
                text: form.message
                wrapMode: Text.Wrap
                style: T.bodySmall
                color: form.failed ? VT.error : VT.amber
            }
        }
    }
}
