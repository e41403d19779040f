import QtQuick
import Vantrel

// The rail's search box: a search icon, the field with its hint and, while it holds text, a
// clear icon for the pointer only (never a focus target).
Item {
    id: box
    property alias text: field.text
    readonly property alias input: field.input
    signal edited(string text) // typed keys and the on-screen keyboard alike
    signal cleared()

    implicitHeight: field.implicitHeight

    VtTextField {
        id: field
        objectName: "settingsSearch"
        width: parent.width
        onTextChanged: box.edited(text)
        input.leftPadding: 24
        input.rightPadding: clear.visible ? 26 : 0
    }
    VtIcon {
        name: "search"
        size: 16
        color: field.input.activeFocus ? VT.coral : VT.muted
        x: 14
        anchors.verticalCenter: field.verticalCenter
    }
    VtText {
        visible: field.text === ""
        x: 14 + 24
        anchors.verticalCenter: field.verticalCenter
        text: "Search settings"
        color: VT.muted
    }
    VtIcon {
        id: clear
        objectName: "settingsSearchClear"
        visible: field.text !== ""
        name: "close"
        size: 16
        color: clearArea.containsMouse ? VT.text : VT.muted
        anchors { right: parent.right; rightMargin: 12; verticalCenter: field.verticalCenter }
        MouseArea {
            id: clearArea
            anchors.fill: parent
            anchors.margins: -6
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: box.cleared()
        }
    }
}
