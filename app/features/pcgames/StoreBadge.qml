import QtQuick
import Vantrel

// A store's label: its name, white and bold, on the store's colour with a thin light border.
Rectangle {
    id: badge
    property string store
    readonly property string label: ({ epic: "Epic Games", gog: "GOG", amazon: "Amazon Games", steam: "Steam" })[store] || store
    readonly property color storeColor: ({ epic: "#2A2A2A", gog: "#86328A", amazon: "#FF9900", steam: "#1B2838" })[store] || "#9E9E9E"
    implicitWidth: name.implicitWidth + 12
    implicitHeight: name.implicitHeight + 4
    radius: 5
    color: Qt.rgba(storeColor.r, storeColor.g, storeColor.b, 0.92)
    border.width: 1
    border.color: VT.white(0.25)
    VtText {
        id: name
        anchors.centerIn: parent
        text: badge.label
        style: T.bold(T.labelSmall)
        color: "white"
        unscaled: true
    }
}
