import QtQuick
import Vantrel

// The main route's screen: the top menu and, under it, the current tab's screen. Tab screens
// are made on first visit and kept, hidden and unfocusable, while another tab is current.
FocusScope {
    id: screen

    readonly property color background: VT.bg

    MainScreenModel { id: tabs }

    Component.onCompleted: Qt.callLater(Shell.focusChosenTab)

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
                // Made on the first visit, then kept: a tab never visited costs nothing (and
                // the start makes the shown tab alone).
                property bool made: false
                anchors.fill: parent
                visible: current
                enabled: current
                focus: current

                Loader {
                    anchors.fill: parent
                    focus: true
                    active: current || made
                    source: tabs.screenUrl(tab)
                    onLoaded: made = true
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
