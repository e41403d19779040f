import QtQuick
import Vantrel

// One catalogue entry in the browser: logo, name, description (or url) and a failed install's
// text, then exactly one of "Installed", "Set up" or "Install".
Rectangle {
    id: item
    property var row: ({})
    readonly property bool focused: installButton.activeFocus || setUpButton.activeFocus
    signal install()
    signal setUp()

    function takeFocus() {
        if (installButton.visible) installButton.forceActiveFocus()
        else if (setUpButton.visible) setUpButton.forceActiveFocus()
    }

    radius: 14
    color: VT.white(0.04)
    implicitHeight: Math.max(texts.implicitHeight, 40) + 24

    AddonLogo {
        id: logo
        x: 12
        width: 40
        height: 40
        anchors.verticalCenter: parent.verticalCenter
        url: item.row.logo
        logoSize: 30
    }
    Column {
        id: texts
        x: logo.x + logo.width + 12
        width: item.width - x - 170
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        VtText {
            width: parent.width
            text: item.row.name
            textFormat: Text.PlainText
            style: T.semi(T.bodyMedium)
            maximumLineCount: 1
        }
        VtText {
            width: parent.width
            text: item.row.line
            textFormat: Text.PlainText
            style: T.labelMedium
            color: VT.muted
            wrapMode: Text.Wrap
            maximumLineCount: 2
        }
        VtText {
            objectName: "installFailure"
            visible: item.row.failure !== ""
            width: parent.width
            text: item.row.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            style: T.labelSmall
            color: VT.amber
        }
    }
    Row {
        objectName: "installedMark"
        visible: item.row.action === "installed"
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 6
        VtIcon { name: "check"; size: 16; color: "#4ADE80"; anchors.verticalCenter: parent.verticalCenter }
        VtText { text: "Installed"; style: T.bold(T.labelMedium); color: "#4ADE80" }
    }
    PillButton {
        id: setUpButton
        objectName: "setUpButton"
        visible: item.row.action === "setup"
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        title: "Set up"
        icon: "openNew"
        onActivated: item.setUp()
    }
    PillButton {
        id: installButton
        objectName: "installButton"
        visible: item.row.action === "install"
        enabled: !item.row.busy
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        primary: true
        title: item.row.installLabel
        icon: "plus"
        onActivated: item.install()
    }
}
