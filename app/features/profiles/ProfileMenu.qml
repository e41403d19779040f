import QtQuick
import Vantrel

// The profile button's menu: who is watching, settings, leaving the program, and restarting
// or shutting down the PC after a confirmation inside the same dialog.
VtDialog {
    id: dialog
    property var dialogHost
    readonly property var profile: AppState.profiles.current

    dialogWidth: 380
    Component.onCompleted: ProfileMenuState.cancel()

    function close() { if (dialogHost) dialogHost.close() }

    // Switching between the list and the confirmation moves the focus to the new first choice.
    Connections {
        target: ProfileMenuState
        function onPendingChanged() {
            Qt.callLater(() => (ProfileMenuState.pending === "" ? settingsRow : confirmButton).forceActiveFocus())
        }
    }

    component MenuRow: FocusSurface {
        id: row
        property string icon
        property string label
        property string note // a short line at the row's right end
        width: parent ? parent.width : 0
        height: 48
        radius: 12
        focusedContainerColor: VT.white(0x2E / 255)
        ringColor: VT.white(0.45)
        ringWidth: 1.5
        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            VtIcon { name: row.icon; size: 20; color: VT.textDim; anchors.verticalCenter: parent.verticalCenter }
            VtText { text: row.label; style: T.semi(T.titleSmall); anchors.verticalCenter: parent.verticalCenter }
        }
        VtText {
            objectName: "menuRowNote"
            visible: row.note !== ""
            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            text: row.note
            style: T.labelSmall
            color: VT.amber
        }
    }

    Column {
        visible: ProfileMenuState.pending === ""
        width: parent.width
        spacing: 4

        Row {
            spacing: 12
            bottomPadding: 8
            Avatar { name: dialog.profile.name; size: 40 }
            VtText {
                width: dialog.width - 2 * dialog.padding - 52
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.profile.name
                style: T.bold(T.titleMedium)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        MenuRow {
            id: settingsRow
            icon: "sliders"; label: "Settings"; autofocus: true
            onActivated: { dialog.close(); Nav.tab = AppTab.settings }
        }
        MenuRow {
            id: partyRow
            icon: "user"; label: "Join a watch party"
            onActivated: { dialog.close(); InputDialogs.joinPartyRequested() }
        }
        MenuRow {
            icon: "back"; label: "Exit Vantrel"
            onActivated: { dialog.close(); Window.window.close() }
        }
        Rectangle { width: parent.width; height: 1; color: VT.white(0.08) }
        MenuRow { icon: "restart"; label: "Restart PC"; onActivated: ProfileMenuState.ask("restart") }
        MenuRow { icon: "power"; label: "Shut down PC"; onActivated: ProfileMenuState.ask("shutdown") }
    }

    Column {
        visible: ProfileMenuState.pending !== ""
        width: parent.width
        spacing: 0
        VtText { width: parent.width; text: ProfileMenuState.title; style: T.extra(T.titleLarge); wrapMode: Text.Wrap }
        Item { width: 1; height: 8 }
        VtText { width: parent.width; text: ProfileMenuState.text; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.Wrap }
        Item { width: 1; height: ProfileMenuState.error !== "" ? 8 : 0 }
        VtText {
            visible: ProfileMenuState.error !== ""
            width: parent.width
            text: ProfileMenuState.error
            style: T.bodySmall
            color: VT.amber
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 20 }
        Flow {
            width: parent.width
            spacing: 10
            PillButton {
                id: confirmButton
                primary: true
                icon: "power"
                title: ProfileMenuState.confirmLabel
                onActivated: ProfileMenuState.confirm()
            }
            PillButton { title: "Cancel"; onActivated: ProfileMenuState.cancel() }
        }
    }
}
