import QtQuick
import Vantrel

// The options an emulator declares, for every game of its system or, opened from the pause
// menu, for one game: the scope chips, the options by section, and the reset. A line opens
// the choice dialog on the value in force.
FocusScope {
    id: screen
    objectName: "retroOptionsScreen"
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : Nav.top
    readonly property alias model: options
    readonly property alias dialogs: host

    RetroOptionsModel { id: options; route: screen.route }

    function openPicker(key) {
        var picker = options.picker(key)
        if (!picker.choices) return
        host.show(valuePicker, { picker: picker }, function(value) {
            if (value !== undefined && value !== null) options.choose(key, value)
        })
    }
    function askReset() {
        var q = options.resetQuestion()
        host.show(confirmDialog, { title: q.title, body: q.body, action: q.action },
                  function(yes) { if (yes === true) options.reset() })
    }

    RetroPage {
        id: page
        anchors.fill: parent
        focus: !host.open
        route: screen.route
        title: options.title
        subtitle: options.subtitle
        error: options.error
        busy: options.busy
        Repeater {
            model: options.rows.length
            Loader {
                required property int index
                readonly property var row: options.rows[index] || ({})
                width: page.column.width
                sourceComponent: ({ note: noteRow, chips: chipsRow, section: sectionRow, reset: resetRow })[row.type] || null
            }
        }
    }

    Component {
        id: noteRow
        VtText { objectName: "optionsNote"; text: parent ? parent.row.text : ""; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.WordWrap }
    }
    Component {
        id: chipsRow
        Column {
            property var row: parent ? parent.row : ({})
            spacing: 10
            Row {
                spacing: 10
                VtText { anchors.verticalCenter: parent.verticalCenter; text: "Changes apply to"; style: T.labelLarge; color: VT.textDim }
                ChipButton { objectName: "scopeCore"; label: parent.parent.row.every || ""; selected: options.scope === "core"; onActivated: options.scope = "core" }
                ChipButton { objectName: "scopeGame"; label: "Just this game"; selected: options.scope === "game"; onActivated: options.scope = "game" }
            }
            VtText { objectName: "scopeLine"; width: parent.width; text: parent.row.text || ""; style: T.bodySmall; color: VT.textDim; wrapMode: Text.WordWrap }
        }
    }
    Component {
        id: sectionRow
        Column {
            id: section
            property var row: parent ? parent.row : ({})
            spacing: 8
            topPadding: 8
            VtText { objectName: "sectionHeading"; text: section.row.title || ""; style: T.bold(T.titleSmall) }
            VtText { visible: text !== ""; width: parent.width; text: section.row.info || ""; style: T.bodySmall; color: VT.textDim; wrapMode: Text.WordWrap }
            Panel {
                padding: 6
                spacing: 2
                Repeater {
                    model: section.row.options ? section.row.options.length : 0
                    SettingValueRow {
                        id: line
                        required property int index
                        readonly property var option: section.row.options[index] || ({})
                        objectName: "option_" + (option.key || "")
                        width: parent.width
                        title: option.title || ""
                        subtitle: option.subtitle || ""
                        onActivated: if (!options.busy) screen.openPicker(option.key)
                        valueName: "optionValue"
                        value: option.value || ""
                        valueBold: true
                        valueColor: option.atDefault ? VT.textDim : VT.amber
                    }
                }
            }
        }
    }
    Component {
        id: resetRow
        Item {
            property var row: parent ? parent.row : ({})
            height: resetButton.height + 8
            PillButton {
                id: resetButton
                objectName: "optionsReset"
                y: 8
                title: parent.row.label || ""
                icon: "restart"
                enabled: parent.row.enabled === true
                onActivated: screen.askReset()
            }
        }
    }

    Component {
        id: valuePicker
        VtDialog {
            id: picker
            objectName: "valuePicker"
            property var dialogHost
            property var picker: ({})
            dialogWidth: 520
            VtText { width: parent.width; text: picker.picker.title || ""; style: T.bold(T.titleLarge); wrapMode: Text.WordWrap }
            VtText { visible: text !== ""; width: parent.width; text: picker.picker.info || ""; style: T.bodySmall; color: VT.textDim; wrapMode: Text.WordWrap }
            Flickable {
                width: parent.width
                height: Math.min(choiceColumn.implicitHeight, Math.max(200, Math.min(560, screen.height - 260)))
                contentHeight: choiceColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                readonly property real keepInViewMargin: 40
                Column {
                    id: choiceColumn
                    width: parent.width
                    spacing: 2
                    Repeater {
                        model: picker.picker.choices || []
                        RetroPick {
                            required property var modelData
                            objectName: "pick_" + modelData.value
                            width: choiceColumn.width
                            label: modelData.label
                            tag: modelData.isDefault ? "Default" : ""
                            selected: modelData.selected === true
                            autofocus: selected
                            onActivated: picker.dialogHost.close(modelData.value)
                        }
                    }
                }
            }
            PillButton { objectName: "pickCancel"; anchors.right: parent.right; title: "Cancel"; onActivated: picker.dialogHost.close() }
        }
    }
    Component { id: confirmDialog; RetroConfirmDialog {} }

    VtDialogHost {
        id: host
        readonly property QtObject popup: QtObject {
            function close() { host.closeTop() }
        }
        onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        Component.onDestruction: Shell.removePopup(popup)
    }
}
