import QtQuick
import Vantrel

// One tab button of the top menu.
FocusSurface {
    id: button

    property int tab
    property string label
    property bool current

    width: text.implicitWidth + 36
    height: 40
    radius: 100
    containerColor: current ? VT.white(0.12) : "transparent"
    focusedContainerColor: VT.white(0x2E / 255)
    ringColor: VT.white(0.45)
    ringWidth: 1.5
    focusedScale: 1.04
    // The focus stays on the chosen tab's button and Down then enters the tab, unless the page
    // names the control that takes it on arrival (search: its "a" key, for typing at once).
    onActivated: { Nav.tab = tab; Qt.callLater(Shell.focusChosenTab) }

    Component.onCompleted: Shell.registerMenuNode(tab, button)
    Component.onDestruction: Shell.unregisterMenuNode(tab, button)

    Text {
        id: text
        anchors.centerIn: parent
        text: button.label
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        color: button.current || button.active ? VT.text : VT.textDim
        font.family: T.titleSmall.family
        font.pixelSize: T.titleSmall.pixelSize
        font.weight: button.current || button.active ? Font.Bold : Font.DemiBold
        Behavior on color { ColorAnimation { duration: 160 } }
    }
}
