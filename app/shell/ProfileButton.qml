import QtQuick
import Vantrel

// The current profile's avatar with the account's status dot; it opens the profile menu.
FocusSurface {
    id: button

    readonly property var profile: AppState.profiles.current
    readonly property string name: profile && profile.name ? profile.name : ""

    width: 44
    height: 44
    radius: 100
    focusedContainerColor: VT.white(0x2E / 255)
    ringColor: VT.white(0.6)
    ringWidth: 1.5
    focusedScale: 1.08
    onActivated: Shell.profileMenuRequested()

    Component.onCompleted: Shell.registerMenuNode(AppTab.settings, button)
    Component.onDestruction: Shell.unregisterMenuNode(AppTab.settings, button)

    // A plain initial ("?" for a blank name), drawn here: Avatar's letter rule and gradient differ.
    Rectangle {
        anchors.centerIn: parent
        width: 38
        height: 38
        radius: 19
        color: VT.coral
        Text {
            anchors.centerIn: parent
            text: button.name.length > 0 ? button.name.charAt(0).toUpperCase() : "?"
            color: VT.black(0.85)
            font.family: T.titleSmall.family
            font.pixelSize: T.titleSmall.pixelSize
            font.weight: Font.Bold
        }
    }

    Rectangle {
        width: 12
        height: 12
        radius: 6
        anchors { right: parent.right; bottom: parent.bottom; rightMargin: 2; bottomMargin: 2 }
        color: AppState.signedIn ? VT.good : VT.muted
        border.color: VT.bg
        border.width: 2
    }
}
