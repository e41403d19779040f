import QtQuick
import Vantrel

// The retro player's settings: the rail of pages (Basic, the library's systems, the Advanced
// sections) beside the current page, drawn by the shared settings rows from the rows its model
// fills. The current page's rail item takes the focus; the rail and the page share the keys by
// the shared rail rule (RailFocus); a choice opens its picker on the selected choice.
FocusScope {
    id: screen
    objectName: "retroSettingsScreen"
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : Nav.top
    readonly property alias model: settings
    readonly property alias dialogs: host

    RetroSettingsModel {
        id: settings
        pageIndex: screen.route && screen.route.page !== undefined ? screen.route.page : 0
        system: screen.route && screen.route.system !== undefined ? screen.route.system : ""
        onConfirmRequested: (name) => host.show(confirmDialog, { name: name },
                                                function(yes) { if (yes === true) settings.backToBasic() })
        onSetupRequested: host.show(setupDialog, {})
        onOptionsRequested: (system, name) => {
            var route = Nav.route(RouteKind.retroOptions, { system: system, name: name })
            if (route) Nav.push(route)
        }
    }

    Rectangle { anchors.fill: parent; color: VT.bg }

    // The rail.
    FocusScope {
        id: rail
        objectName: "settingsRail"
        x: 32
        y: 20
        width: 280
        height: parent.height - 40
        focus: true
        Row {
            id: railTop
            spacing: 12
            RoundIconButton { objectName: "settingsBack"; icon: "back"; label: "Back"; onActivated: Nav.pop() }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                VtText { text: "Settings"; style: T.bold(T.titleMedium) }
                VtText { text: "Voda Rada"; style: T.labelMedium; color: VT.textDim }
            }
        }
        Flickable {
            id: railList
            anchors { top: railTop.bottom; topMargin: 16; left: parent.left; right: parent.right; bottom: parent.bottom }
            contentHeight: railColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            readonly property var items: settings.rail
            Column {
                id: railColumn
                width: railList.width
                spacing: 2
                bottomPadding: 20
                Repeater {
                    model: railList.items.length
                    delegate: Item {
                        id: entry
                        required property int index
                        readonly property var item: railList.items[index] || ({})
                        width: railColumn.width
                        height: item.kind === "label" ? 34 : 40
                        VtText {
                            visible: entry.item.kind === "label"
                            anchors { left: parent.left; leftMargin: 12; bottom: parent.bottom; bottomMargin: 6 }
                            text: (entry.item.label || "").toUpperCase()
                            textFormat: Text.PlainText
                            style: T.spaced(T.bold(T.labelSmall), 1.6)
                            color: VT.muted
                        }
                        FocusSurface {
                            id: railItem
                            readonly property bool railEntry: true
                            readonly property bool isCurrent: visible && !!entry.item.current
                            visible: entry.item.kind === "item"
                            enabled: visible
                            objectName: visible ? "rail_" + entry.item.key : ""
                            anchors.fill: parent
                            radius: 10
                            autofocus: isCurrent
                            containerColor: entry.item.current ? VT.white(0.08) : "transparent"
                            focusedContainerColor: VT.white(0.16)
                            ringColor: VT.white(0.6)
                            ringWidth: 1.5
                            onActivated: { settings.open(entry.item.key); railNav.enter() }
                            onIsCurrentChanged: railNav.follow(railItem, isCurrent)
                            Component.onCompleted: railNav.follow(railItem, isCurrent)
                            Component.onDestruction: railNav.follow(railItem, false)
                            Rectangle {
                                visible: !!entry.item.current
                                x: 0; width: 3; height: parent.height - 12
                                anchors.verticalCenter: parent.verticalCenter
                                radius: 2
                                color: VT.coral
                            }
                            VtIcon {
                                visible: !entry.item.swatch
                                x: 14; anchors.verticalCenter: parent.verticalCenter
                                name: entry.item.icon || ""
                                size: 18
                                color: entry.item.current ? VT.text : VT.textDim
                            }
                            Rectangle {
                                visible: !!entry.item.swatch
                                x: 16; anchors.verticalCenter: parent.verticalCenter
                                width: 14; height: 14; radius: 4
                                gradient: Gradient {
                                    orientation: Gradient.Horizontal
                                    GradientStop { position: 0; color: entry.item.colorA || "white" }
                                    GradientStop { position: 1; color: entry.item.colorB || "white" }
                                }
                            }
                            VtText {
                                x: 44; width: parent.width - 54
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.item.label || ""
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                style: T.bodyMedium
                                color: entry.item.current ? VT.text : VT.textDim
                            }
                        }
                    }
                }
            }
        }
    }

    // Right from the rail enters the page, OK on a rail item too; Left from the page returns to
    // the rail item of the page shown.
    RailFocus {
        id: railNav
        rail: rail
        page: pageArea
        function follow(item, isCurrent) {
            if (isCurrent) current = item
            else if (current === item) current = null
        }
    }

    // The page: the shared settings rows, a new page shown from its top.
    Flickable {
        id: pageArea
        objectName: "settingsPage"
        // The visible part ends above the pad's hint bar, wherever the page is scrolled.
        anchors { left: rail.right; leftMargin: 32; top: parent.top; topMargin: 20; bottom: parent.bottom; bottomMargin: RemoteInput.padHintRoom; right: parent.right; rightMargin: 32 }
        contentHeight: pageScope.height + bottomRoom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // The focus keeps the next row or two in view, so the arrows find them.
        readonly property real keepInViewMargin: 140
        // Room under the last row, so it never sits on the page's edge.
        readonly property real bottomRoom: 24
        Connections {
            target: settings
            property string shown: settings.page
            function onChanged() {
                if (settings.page === shown) return
                shown = settings.page
                pageArea.contentY = 0
            }
        }
        FocusScope {
            id: pageScope
            width: Math.min(980, pageArea.width)
            height: pageRows.implicitHeight
            SettingRowList {
                id: pageRows
                width: parent.width
                rows: settings.list
                dialogs: host
                accent: "#107C10"
            }
        }
    }

    Component { id: setupDialog; ControllerSetupDialog {} }
    Component {
        id: confirmDialog
        VtDialog {
            id: confirm
            objectName: "backToBasicDialog"
            property var dialogHost
            property string name
            dialogWidth: 460
            padding: 24
            spacing: 10
            VtText { text: "Back to Basic?"; style: T.bold(T.titleLarge) }
            VtText { width: parent.width; text: confirm.name + " games will use the Basic settings for everything on this page."; textFormat: Text.PlainText; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.WordWrap }
            Item { width: 1; height: 6 }
            Row {
                anchors.right: parent.right
                spacing: 10
                PillButton { objectName: "confirmCancel"; autofocus: true; title: "Cancel"; onActivated: confirm.dialogHost.close(false) }
                PillButton { objectName: "confirmYes"; primary: true; title: "Back to Basic"; onActivated: confirm.dialogHost.close(true) }
            }
        }
    }

    VtDialogHost {
        id: host
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }
}
