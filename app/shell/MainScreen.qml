import QtQuick
import Vantrel

// The main route's screen: the top menu and, under it, the current tab's screen. Tab screens
// are made on first visit and kept, hidden and unfocusable, while another tab is current.
FocusScope {
    id: screen

    readonly property color background: VT.bg

    MainScreenModel { id: tabs }

    Component.onCompleted: Qt.callLater(Shell.focusTopMenu)

    Rectangle {
        anchors.fill: parent
        color: screen.background
    }

    HomeBackdrop {
        objectName: "homeBackdrop"
        visible: tabs.tab === AppTab.home
        width: parent.width
        height: parent.height * 0.78
        background: screen.background
    }

    TopMenu {
        id: menu
        anchors { top: parent.top; left: parent.left; right: parent.right }
        currentTab: tabs.tab
        menuTabs: tabs.menuTabs
    }

    Item {
        anchors { top: menu.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }

        Repeater {
            model: tabs
            delegate: FocusScope {
                required property int tab
                readonly property bool current: tab === tabs.tab
                anchors.fill: parent
                visible: current
                enabled: current
                focus: current

                Loader {
                    anchors.fill: parent
                    focus: true
                    source: tabs.screenUrl(tab)
                }
                TabPlaceholder {
                    visible: tabs.screenUrl(tab).toString() === ""
                    anchors.fill: parent
                    label: Nav.tabLabel(tab)
                }
            }
        }
    }
}
