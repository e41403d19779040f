import QtQuick
import Vantrel

// The current profile's avatar with the account's status dot; it opens the profile menu.
// Hovered, it names the profile and, when signed in, the service it syncs with.
FocusSurface {
    id: button
    objectName: "profileButton"

    readonly property var profile: AppState.profiles.current
    readonly property string name: profile && profile.name ? profile.name : ""
    // Blank for a blank name: a tooltip of nothing but the sync note would name no one.
    readonly property string tip: name.trim() === "" ? ""
                                : AppState.signedIn ? name + " · synced with " + Updates.serviceDomain : name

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

    Avatar {
        objectName: "avatar"
        anchors.centerIn: parent
        name: button.name
        size: 38
    }

    StatusDot {
        objectName: "syncDot"
        anchors { right: parent.right; bottom: parent.bottom; rightMargin: 2; bottomMargin: 2 }
        width: 12
        height: 12
        radius: 6
        border.color: VT.bg
        border.width: 2
        on: AppState.signedIn
    }

    // Made on the first hover and kept: by its address, so that the tooltip's controls module
    // is read then rather than on the start's road to the first poster.
    property bool tipMade: false
    Loader {
        active: button.tipMade || button.hovered
        source: "ProfileTooltip.qml"
        onLoaded: {
            button.tipMade = true
            item.parent = button
            item.y = Qt.binding(() => button.height + 8)
            item.text = Qt.binding(() => button.tip)
            item.shown = Qt.binding(() => button.hovered && button.tip !== "")
        }
    }
}
