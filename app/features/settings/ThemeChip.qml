import QtQuick
import Vantrel

// One colour theme on the Display page: its logo mark, a bar of its first two accents and its
// label; a selected chip has a 2-unit border in its first accent.
FocusSurface {
    id: chip
    property var theme: ({ id: "dusk", label: "Dusk", coral: "white", amber: "white" })
    property bool selected: false
    objectName: "theme:" + theme.id
    width: 112
    height: body.implicitHeight + 20
    radius: 14
    containerColor: VT.white(0.05)
    focusedContainerColor: VT.white(0.12)
    focusedScale: 1.04
    ringColor: VT.white(0.55)
    ringWidth: 1.5

    Rectangle {
        anchors.fill: parent
        radius: chip.radius
        color: "transparent"
        border.width: chip.selected ? 2 : 0
        border.color: chip.theme.coral
    }
    Column {
        id: body
        anchors.centerIn: parent
        spacing: 6
        ThemedLogo { theme: chip.theme.id; anchors.horizontalCenter: parent.horizontalCenter }
        Rectangle {
            width: 72
            height: 4
            radius: 2
            anchors.horizontalCenter: parent.horizontalCenter
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: chip.theme.coral }
                GradientStop { position: 1; color: chip.theme.amber }
            }
        }
        VtText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: chip.theme.label
            style: T.semi(T.labelMedium)
            color: chip.selected ? VT.text : VT.muted
            unscaled: true
        }
    }
}
