import QtQuick
import Vantrel

// The top menu: the profile button on the left, the tab pill in the middle, the clock on the
// right. Each button announces its focus node to the Shell, so back handling and remote
// input can send the focus here.
Item {
    id: menu
    // Left and right stay in the menu, and never come into it from the screen under it.
    readonly property bool focusRow: true

    property int currentTab: AppTab.home
    property var menuTabs: []

    height: 84

    Item {
        id: left
        width: 180
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; leftMargin: 32 }
        ProfileButton { anchors.verticalCenter: parent.verticalCenter }
    }

    Rectangle {
        anchors.centerIn: parent
        width: tabRow.width + 12
        height: tabRow.height + 12
        radius: height / 2
        color: VT.white(0.06)

        Row {
            id: tabRow
            anchors.centerIn: parent
            spacing: 4
            Repeater {
                model: menu.menuTabs
                delegate: TopTab {
                    required property var modelData
                    tab: modelData.tab
                    label: modelData.label
                    current: modelData.tab === menu.currentTab
                }
            }
        }
    }

    MenuClock { id: clock }

    Text {
        width: 180
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 32 }
        horizontalAlignment: Text.AlignRight
        text: clock.text
        textFormat: Text.PlainText
        color: VT.textDim
        font.family: T.titleSmall.family
        font.pixelSize: T.titleSmall.pixelSize
        font.weight: Font.DemiBold
    }
}
