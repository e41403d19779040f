import QtQuick
import Vantrel

// The profiles page: who's watching (switching through selectProfile), the current profile's
// name, kind, PIN and removal, and adding a profile. Everything shown is the last "profiles"
// event; the PIN dialogs and the add failures show over the whole window.
FocusScope {
    id: page
    objectName: "profileSettings"
    width: parent ? parent.width : 800
    implicitHeight: column.implicitHeight
    height: implicitHeight

    readonly property ProfileSettingsModel model: ProfileSettingsModel { id: model }
    readonly property alias dialogs: dialogs
    // Back while "Kids" waits for its confirmation keeps the profile personal, as "Keep it
    // personal" does, and gives the focus back to the chip.
    Component.onCompleted: model.start()
    CouchKeys.back.enabled: model.confirmingKids
    CouchKeys.back.onActivated: page.keepPersonal()
    function keepPersonal() {
        model.cancelKids()
        Qt.callLater(() => typeChips.kidsChip.forceActiveFocus())
    }

    Connections {
        target: model
        function onPinRequested(title, command, args) {
            // Closed, the dialog gives the focus back to the control that opened it.
            const opener = page.Window.activeFocusItem
            dialogs.show(pinDialog, { title: title, command: command, args: args }, function() {
                if (opener) Qt.callLater(() => opener.forceActiveFocus())
            })
        }
        function onNameTextChanged() { if (nameField.text !== model.nameText) nameField.text = model.nameText }
        function onAddChanged() { if (addField.text !== model.addName) addField.text = model.addName }
    }
    Component { id: pinDialog; PinDialog {} }

    // Over the whole window: the PIN dialog (Back closes it) and the snack bar.
    Item {
        id: overlay
        parent: page.Window.window ? page.Window.window.contentItem : page
        anchors.fill: parent
        z: 1000
        VtDialogHost {
            id: dialogs
            readonly property QtObject popup: QtObject { function close() { dialogs.closeTop() } }
            onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
            Component.onDestruction: Shell.removePopup(popup)
        }
        Rectangle {
            objectName: "profileSnack"
            visible: model.snack !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            width: Math.min(parent.width - 80, snackText.implicitWidth + 40)
            height: snackText.implicitHeight + 24
            radius: 12
            color: VT.raised
            VtText {
                id: snackText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.parent.width - 120)
                text: model.snack
                textFormat: Text.PlainText
                style: T.bodyMedium
                wrapMode: Text.Wrap
            }
        }
    }

    // The profile just added takes the focus once its row is there: the button that added it
    // turns off with the name cleared, and the focus would go nowhere.
    property string addedId: ""
    function focusAdded() {
        if (addedId === "") return
        for (var i = 0; i < rows.count; ++i) {
            var row = rows.itemAt(i)
            if (row && row.entry.id === addedId) {
                addedId = ""
                row.forceActiveFocus()
                return
            }
        }
    }
    Connections {
        target: page.model
        function onAdded(id) { page.addedId = id; page.focusAdded() }
    }

    // Up and down go from line to line of the form, each time to the next line's first control
    // that takes the focus (by place, a wide box above two chips would reach the second chip, and
    // a chip above a box would skip the line under it): the first of these that is shown and
    // enabled, else nothing, and the places decide.
    function firstOf(items) {
        for (var i = 0; i < items.length; ++i)
            if (items[i] && items[i].visible && items[i].enabled) return items[i]
        return null
    }
    readonly property var lines: [nameField.input, typeChips.personalChip, confirmKidsButton, changePinButton,
                                  askRemoveButton, removeProfileButton, addChips.personalChip, addField.input,
                                  addButton]
    function below(line) { return firstOf(lines.slice(line + 1)) }
    function above(line) { return firstOf(lines.slice(0, line).reverse()) }

    component Chips: Row {
        id: chips
        property bool kids
        property string prefix
        signal chosen(bool kids)
        spacing: 10
        readonly property alias personalChip: personalChip
        ChipButton { id: personalChip; objectName: chips.prefix + "Personal"; label: "Personal"; selected: !chips.kids; onActivated: chips.chosen(false) }
        readonly property alias kidsChip: kidsChip
        ChipButton { id: kidsChip; objectName: chips.prefix + "Kids"; label: "Kids"; selected: chips.kids; onActivated: chips.chosen(true) }
    }


    Column {
        id: column
        width: parent.width
        spacing: 12

        Panel {
            spacing: 10
            Eyebrow { text: "Who's watching"; color: VT.amber }
            VtText { width: parent.width; text: model.intro; style: T.bodyMedium; color: VT.textDim; wrapMode: Text.Wrap }
            Repeater {
                id: rows
                model: page.model.rowList
                delegate: FocusSurface {
                    id: row
                    required property var entry
                    required property int index
                    readonly property var modelData: entry
                    objectName: "profileRow:" + entry.id
                    width: parent ? parent.width : 0
                    height: 56
                    radius: 16
                    focusedScale: 1.015
                    containerColor: modelData.current ? VT.white(0.06) : "transparent"
                    // The ring of every control: a faint one is lost beside the current row's fill.
                    focusedContainerColor: VT.white(0.1)
                    onActivated: page.model.activateRow(index)
                    Component.onCompleted: page.focusAdded()
                    Row {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        Avatar { name: row.modelData.name; size: 30; anchors.verticalCenter: parent.verticalCenter }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            VtText { text: row.modelData.name; textFormat: Text.PlainText; style: T.bold(T.bodyMedium) }
                            VtText { text: row.modelData.line; style: T.labelMedium; color: VT.muted }
                        }
                    }
                    Row {
                        visible: row.modelData.current
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        VtIcon { name: "check"; size: 16; color: VT.good; anchors.verticalCenter: parent.verticalCenter }
                        VtText { text: "Active"; style: T.semi(T.labelMedium); color: VT.good }
                    }
                }
            }
        }

        Panel {
            spacing: 12
            Eyebrow { text: "Edit " + model.currentName; textFormat: Text.PlainText; color: VT.amber }
            Row {
                property Item focusDown: page.below(0)
                spacing: 12
                VtTextField {
                    id: nameField
                    objectName: "profileName"
                    label: "Profile name"
                    fieldWidth: 360
                    maximumLength: 80
                    text: model.nameText
                    onTextChanged: model.nameText = text
                    onSubmitted: model.saveName()
                }
                PillButton {
                    objectName: "saveName"
                    anchors.bottom: parent.bottom
                    title: "Save name"
                    icon: "check"
                    enabled: model.saveNameEnabled
                    onActivated: model.saveName()
                }
            }
            Row {
                property Item focusDown: page.below(1)
                property Item focusUp: page.above(1)
                spacing: 12
                VtText { text: "Profile type"; style: T.semi(T.bodyMedium); anchors.verticalCenter: parent.verticalCenter }
                Chips {
                    id: typeChips
                    prefix: "type"
                    kids: model.currentKids
                    enabled: !model.currentKids
                    onChosen: (kids) => {
                        model.setKids(kids)
                        if (model.confirmingKids) Qt.callLater(() => keepPersonal.forceActiveFocus())
                    }
                }
                // Why the controls of a kids profile are off.
                KidsLockNote {
                    visible: page.model.lockedNote !== ""
                    text: page.model.lockedNote
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Column {
                visible: model.confirmingKids
                width: parent.width
                spacing: 10
                VtText {
                    objectName: "kidsWarning"
                    width: parent.width
                    text: model.kidsWarning
                    textFormat: Text.PlainText
                    style: T.bodyMedium
                    color: VT.error
                    wrapMode: Text.Wrap
                }
                Row {
                    property Item focusDown: page.below(2)
                    property Item focusUp: page.above(2)
                    spacing: 10
                    PillButton {
                        id: confirmKidsButton
                        objectName: "confirmKids"
                        title: "Make it a kids profile"
                        onActivated: { model.confirmKids(); Qt.callLater(() => nameField.forceActiveFocus()) }
                    }
                    PillButton {
                        id: keepPersonal
                        objectName: "keepPersonal"
                        title: "Keep it personal"
                        onActivated: page.keepPersonal()
                    }
                }
            }
            VtText {
                visible: model.currentKids
                width: parent.width
                text: "Only titles rated for children show up: G and PG films, and TV-Y to TV-PG shows. Ratings come from TMDB (Settings › TMDB); without a TMDB key, only animation and family titles show."
                style: T.bodySmall
                color: VT.muted
                wrapMode: Text.Wrap
            }
            Row {
                property Item focusDown: page.below(3)
                property Item focusUp: page.above(3)
                spacing: 12
                VtText { text: "PIN"; style: T.semi(T.bodyMedium); anchors.verticalCenter: parent.verticalCenter }
                PillButton {
                    id: changePinButton
                    objectName: "changePin"
                    title: model.currentHasPin ? "Change PIN" : "Add a PIN"
                    icon: "plus"
                    enabled: !model.currentKids
                    onActivated: model.changePin()
                }
                PillButton {
                    objectName: "removePin"
                    visible: model.currentHasPin
                    enabled: !model.currentKids
                    title: "Remove PIN"
                    icon: "close"
                    onActivated: model.removePin()
                }
                VtText {
                    objectName: "pinNote"
                    text: model.currentKids ? model.lockedNote : model.pinNote
                    style: T.labelMedium
                    color: VT.muted
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Row {
                property Item focusDown: page.below(4)
                property Item focusUp: page.above(4)
                spacing: 12
                visible: model.removable && !model.confirming
                PillButton {
                    id: askRemoveButton
                    objectName: "askRemove"
                    enabled: !model.currentKids
                    title: "Remove this profile…"
                    icon: "close"
                    onActivated: { model.askRemove(); Qt.callLater(() => keepButton.forceActiveFocus()) }
                }
                // Why the controls of a kids profile are off.
                KidsLockNote {
                    visible: page.model.lockedNote !== ""
                    text: page.model.lockedNote
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Column {
                visible: model.removable && model.confirming
                width: parent.width
                spacing: 10
                VtText {
                    width: parent.width
                    text: model.removeWarning
                    textFormat: Text.PlainText
                    style: T.bodyMedium
                    color: VT.error
                    wrapMode: Text.Wrap
                }
                Row {
                    property Item focusDown: page.below(5)
                    property Item focusUp: page.above(5)
                    spacing: 10
                    PillButton { id: removeProfileButton; objectName: "removeProfile"; title: "Remove profile"; icon: "close"; onActivated: model.remove() }
                    PillButton {
                        id: keepButton
                        objectName: "keepProfile"
                        title: "Keep it"
                        onActivated: { model.keep(); Qt.callLater(() => askRemoveButton.forceActiveFocus()) }
                    }
                }
            }
        }

        Panel {
            spacing: 12
            Eyebrow { text: "Add a profile"; color: VT.amber }
            // The kind first, then the name and the button under it: Up from "Add profile" is
            // the name, never a chip that would change the kind on the way.
            Chips {
                id: addChips
                property Item focusDown: page.below(6)
                property Item focusUp: page.above(6)
                prefix: "add"
                kids: model.addKids
                onChosen: (kids) => model.addKids = kids
            }
            VtTextField {
                id: addField
                property Item focusDown: page.below(7)
                property Item focusUp: page.above(7)
                objectName: "addName"
                label: "Name"
                hint: "Who's this for?"
                fieldWidth: 360
                maximumLength: 80
                onTextChanged: model.addName = text
                onSubmitted: model.add()
            }
            PillButton {
                id: addButton
                property Item focusUp: page.above(8)
                objectName: "addProfile"
                primary: true
                title: "Add profile"
                icon: "plus"
                enabled: model.addEnabled
                onActivated: model.add()
            }
        }
    }
}
