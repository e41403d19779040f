import QtQuick
import Vantrel

// The retro player's settings: the rail of pages (Basic, the library's systems, the Advanced
// sections) beside the current page, drawn from the rows its model describes. The current
// page's rail item takes the focus; a choice opens its picker on the selected choice.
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
        ListView {
            id: railList
            anchors { top: railTop.bottom; topMargin: 16; left: parent.left; right: parent.right; bottom: parent.bottom }
            clip: true
            spacing: 2
            keyNavigationEnabled: false
            readonly property var items: settings.rail
            model: items.length
            delegate: Item {
                id: entry
                required property int index
                readonly property var item: railList.items[index] || ({})
                width: ListView.view.width
                height: item.kind === "label" ? 34 : 40
                VtText {
                    visible: entry.item.kind === "label"
                    anchors { left: parent.left; leftMargin: 12; bottom: parent.bottom; bottomMargin: 6 }
                    text: (entry.item.label || "").toUpperCase()
                    style: T.spaced(T.bold(T.labelSmall), 1.6)
                    color: VT.muted
                }
                FocusSurface {
                    id: railItem
                    visible: entry.item.kind === "item"
                    enabled: visible
                    objectName: visible ? "rail_" + entry.item.key : ""
                    anchors.fill: parent
                    radius: 10
                    autofocus: !!entry.item.current
                    containerColor: entry.item.current ? VT.white(0.08) : "transparent"
                    focusedContainerColor: VT.white(0.16)
                    ringColor: VT.white(0.6)
                    ringWidth: 1.5
                    onActivated: settings.open(entry.item.key)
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
                        elide: Text.ElideRight
                        style: T.bodyMedium
                        color: entry.item.current ? VT.text : VT.textDim
                    }
                }
            }
        }
    }

    // The page.
    Flickable {
        id: pageArea
        objectName: "settingsPage"
        anchors { left: rail.right; leftMargin: 32; top: parent.top; topMargin: 20; bottom: parent.bottom; right: parent.right; rightMargin: 32 }
        contentHeight: pageColumn.implicitHeight + 40
        clip: true
        // The focus keeps the next row or two in view, so the arrows find them.
        readonly property real keepInViewMargin: 140
        FocusScope {
            width: Math.min(980, pageArea.width)
            height: pageColumn.implicitHeight
            Column {
                id: pageColumn
                width: parent.width
                spacing: 8
                // By count, so a new state keeps the rows (and the focus on one of them).
                Repeater {
                    model: settings.rows.length
                    Loader {
                        id: rowLoader
                        required property int index
                        readonly property var modelData: settings.rows[index] || ({})
                        width: pageColumn.width
                        sourceComponent: ({ header: headerRow, group: groupRow, toggle: settingRow, select: settingRow,
                                            row: settingRow, info: settingRow, choice: choiceRow, shader: choiceRow,
                                            notice: noticeRow, update: updateRow })[modelData.type] || null
                    }
                }
            }
        }
    }

    Component {
        id: headerRow
        Row {
            id: headerItem
            property var row: parent ? parent.modelData : ({})
            spacing: 16
            height: 76
            Rectangle {
                width: 56; height: 56; radius: 14
                anchors.verticalCenter: parent.verticalCenter
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: headerItem.row.colorA || "#107C10" }
                    GradientStop { position: 1; color: headerItem.row.colorB || "#0B5A0B" }
                }
                VtIcon { anchors.centerIn: parent; name: headerItem.row.icon || "remote"; size: 28; color: "white" }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: pageColumn.width - 72
                VtText { objectName: "pageTitle"; text: headerItem.row.title || ""; style: T.bold(T.headlineSmall) }
                VtText { objectName: "pageSubtitle"; width: parent.width; text: headerItem.row.subtitle || ""; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.WordWrap }
            }
        }
    }
    Component {
        id: groupRow
        Column {
            property var row: parent ? parent.modelData : ({})
            width: pageColumn.width
            topPadding: 12
            VtText {
                visible: text !== ""
                text: (parent.row.title || "").toUpperCase()
                style: T.spaced(T.bold(T.labelSmall), 1.6)
                color: VT.muted
            }
            VtText {
                objectName: "groupFootnote"
                visible: text !== ""
                width: parent.width
                text: parent.row.footnote || ""
                style: T.bodySmall
                color: VT.muted
                wrapMode: Text.WordWrap
            }
        }
    }
    Component {
        id: settingRow
        FocusSurface {
            id: line
            property var row: parent ? parent.modelData : ({})
            objectName: "setting_" + (row.label || "")
            enabled: row.id !== undefined
            height: Math.max(56, texts.implicitHeight + 20)
            radius: 12
            containerColor: VT.white(0.04)
            focusedContainerColor: VT.white(0.12)
            ringColor: VT.white(0.55)
            ringWidth: 1.5
            onActivated: row.type === "select" ? screen.openPicker(row) : settings.activate(row.id)
            Rectangle {
                id: iconTile
                visible: !!line.row.icon
                x: 12; width: 34; height: 34; radius: 10
                anchors.verticalCenter: parent.verticalCenter
                color: line.active ? "#107C10" : VT.white(0.08)
                VtIcon { anchors.centerIn: parent; name: line.row.icon || ""; size: 18; color: "white" }
            }
            Column {
                id: texts
                x: iconTile.visible ? 58 : 16
                width: parent.width - x - trailing.width - 28
                anchors.verticalCenter: parent.verticalCenter
                VtText { width: parent.width; text: line.row.label || ""; style: T.bold(T.bodyMedium) }
                VtText {
                    visible: text !== ""
                    width: parent.width
                    text: line.row.help || ""
                    style: T.bodySmall
                    color: VT.textDim
                    wrapMode: Text.WordWrap
                }
            }
            Item {
                id: trailing
                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                width: line.row.type === "toggle" ? 44 : line.row.type === "row" ? 18 : Math.min(260, value.implicitWidth + 22)
                height: 26
                SwitchIndicator {
                    visible: line.row.type === "toggle"
                    objectName: "switch"
                    anchors.centerIn: parent
                    checked: !!line.row.on
                }
                VtText {
                    id: value
                    objectName: "settingValue"
                    visible: line.row.type === "select" || line.row.type === "info"
                    anchors { right: parent.right; rightMargin: line.row.type === "select" ? 22 : 0; verticalCenter: parent.verticalCenter }
                    width: Math.min(implicitWidth, 238)
                    text: line.row.value || ""
                    style: T.labelLarge
                    color: VT.textDim
                    elide: Text.ElideRight
                }
                VtIcon {
                    visible: line.row.type === "select" || line.row.type === "row"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    name: "chevronRight"
                    size: 16
                    color: VT.muted
                }
            }
        }
    }
    Component {
        id: choiceRow
        FocusSurface {
            id: card
            property var row: parent ? parent.modelData : ({})
            objectName: "choice_" + (row.title || "")
            height: row.type === "shader" ? 120 : Math.max(72, about.implicitHeight + 40)
            radius: 14
            containerColor: VT.white(0.04)
            focusedContainerColor: VT.white(0.12)
            ringColor: VT.white(0.55)
            onActivated: settings.activate(row.id)
            Rectangle {
                anchors.fill: parent; radius: card.radius; color: "transparent"
                border.width: card.row.selected ? 2 : 0
                border.color: "#6FD16F"
            }
            Image {
                id: preview
                visible: card.row.type === "shader"
                x: 12; width: visible ? 96 * 8 / 7 : 0; height: 96
                anchors.verticalCenter: parent.verticalCenter
                source: card.row.picture || ""
                fillMode: Image.PreserveAspectCrop
                smooth: false
            }
            Rectangle {
                id: tile
                visible: card.row.type !== "shader"
                x: 12; width: visible ? 40 : 0; height: 40; radius: 12
                anchors.verticalCenter: parent.verticalCenter
                color: card.row.selected ? "#107C10" : VT.white(0.08)
                VtIcon { anchors.centerIn: parent; name: card.row.icon || "check"; size: 20; color: "white" }
            }
            Column {
                x: (preview.visible ? preview.width : tile.width) + 26
                width: parent.width - x - 40
                anchors.verticalCenter: parent.verticalCenter
                VtText { text: card.row.title || ""; style: T.bold(T.bodyLarge) }
                VtText {
                    id: about
                    width: parent.width
                    text: card.row.about || ""
                    style: T.bodySmall
                    color: VT.textDim
                    wrapMode: Text.WordWrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
            }
            VtIcon {
                visible: !!card.row.selected
                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                name: "check"
                color: "#6FD16F"
            }
        }
    }
    Component {
        id: noticeRow
        Row {
            property var row: parent ? parent.modelData : ({})
            spacing: 10
            VtIcon { name: "info"; color: VT.coral }
            VtText { width: pageColumn.width - 40; text: parent.row.text || ""; style: T.bodyMedium; color: VT.coral; wrapMode: Text.WordWrap }
        }
    }
    Component {
        id: updateRow
        Column {
            property var row: parent ? parent.modelData : ({})
            spacing: 10
            width: pageColumn.width
            Row {
                spacing: 16
                PillButton {
                    objectName: "updateNow"
                    primary: true
                    enabled: !!parent.parent.row.enabled
                    title: parent.parent.row.title || ""
                    icon: "download"
                    onActivated: settings.activate(parent.parent.row.id)
                }
                VtText {
                    objectName: "updateStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.parent.row.status || ""
                    style: T.bodyMedium
                    color: VT.textDim
                }
            }
            ProgressLine {
                visible: !!parent.row.updating
                width: parent.width
                height: 4
                value: parent.row.progress || 0
            }
        }
    }

    // A choice's picker: its label, help and choices; the selected one has the focus.
    function openPicker(row) {
        host.show(pickerDialog, { row: row }, function(index) {
            if (index !== undefined && index !== null) settings.pick(row.id, index)
        })
    }
    Component {
        id: pickerDialog
        VtDialog {
            id: picker
            objectName: "settingsPicker"
            property var dialogHost
            property var row: ({})
            dialogWidth: 560
            VtText { text: picker.row.label || ""; style: T.bold(T.titleLarge) }
            VtText { visible: text !== ""; width: parent.width; text: picker.row.help || ""; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.WordWrap }
            Flickable {
                width: parent.width
                height: Math.min(options.implicitHeight, 420)
                contentHeight: options.implicitHeight
                clip: true
                Column {
                    id: options
                    width: parent.width
                    spacing: 4
                    Repeater {
                        model: picker.row.options || []
                        FocusSurface {
                            id: option
                            required property var modelData
                            required property int index
                            objectName: "pick_" + modelData.name
                            width: options.width
                            height: optionTexts.implicitHeight + 18
                            radius: 10
                            autofocus: index === picker.row.selected
                            containerColor: "transparent"
                            focusedContainerColor: VT.white(0.12)
                            ringColor: VT.white(0.55)
                            ringWidth: 1.5
                            onActivated: if (picker.dialogHost) picker.dialogHost.close(index)
                            Column {
                                id: optionTexts
                                x: 14
                                width: parent.width - 60
                                anchors.verticalCenter: parent.verticalCenter
                                VtText { text: option.modelData.name; style: T.bold(T.bodyMedium) }
                                VtText { visible: text !== ""; width: parent.width; text: option.modelData.about || ""; style: T.bodySmall; color: VT.textDim; wrapMode: Text.WordWrap }
                            }
                            VtIcon {
                                visible: option.index === picker.row.selected
                                anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                                name: "check"
                                color: "#6FD16F"
                            }
                        }
                    }
                }
            }
            PillButton {
                objectName: "pickCancel"
                title: "Cancel"
                onActivated: if (picker.dialogHost) picker.dialogHost.close()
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
            VtText { width: parent.width; text: confirm.name + " games will use the Basic settings for everything on this page."; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.WordWrap }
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
