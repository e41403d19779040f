import QtQuick
import Vantrel

// A game's cheats: the switch for cheats as a whole, the cheat file in use or the database's
// download, and the cheats grouped (on, favourites, the rest), each with its switch, its star
// and, for a game that takes its own cheats, a pencil that opens the editor.
FocusScope {
    id: screen
    objectName: "retroCheatsScreen"
    property QtObject route: parent && parent.parent && parent.parent.route ? parent.parent.route : Nav.top
    // "Download cheat lists" had the focus when it was last shown.
    property bool downloadHeld: false
    readonly property alias model: cheats
    readonly property alias dialogs: host

    RetroCheatsModel { id: cheats; route: screen.route }

    function confirm(title, body, action, yes) {
        host.show(confirmDialog, { title: title, body: body, action: action },
                  function(answer) { if (answer === true) yes() })
    }
    function edit(index) {
        if (!cheats.loaded) return
        var start = cheats.editStart(index)
        host.show(editorDialog, { system: cheats.system, emulator: cheats.emulator, editing: true,
                                  desc: start.desc, code: start.code }, function(answer) {
            if (!answer) return
            if (answer.remove)
                screen.confirm("Delete this cheat?", "It goes from this game's cheat list.", "Delete",
                               function() { cheats.remove(index) })
            else
                cheats.edit(index, answer)
        })
    }
    function add() {
        if (!cheats.loaded) return
        host.show(editorDialog, { system: cheats.system, emulator: cheats.emulator, editing: false },
                  function(answer) { if (answer && !answer.remove) cheats.add(answer) })
    }
    function removeOwn() {
        confirm("Remove this game's cheats?",
                "Every cheat goes off, and the game's cheat list goes back to the one that matches it best.",
                "Remove", function() { cheats.removeOwn() })
    }
    function choose() {
        host.show(fileDialog, {}, function(name) { if (name) cheats.chooseFile(name) })
    }

    RetroPage {
        id: page
        anchors.fill: parent
        focus: !host.open
        route: screen.route
        title: "Cheats"
        subtitle: cheats.subtitle
        error: cheats.error
        busy: cheats.busy

        Panel {
            visible: cheats.loaded
            padding: 6
            SettingSwitchRow {
                objectName: "cheatsSwitch"
                width: parent.width
                icon: "wand"
                title: "Cheats"
                subtitle: cheats.on ? "On: the cheats switched on below apply, now and each time the game starts."
                                    : "Off: no cheats apply when a game starts. (RetroArch's \"Apply cheats after game load\".)"
                onActivated: cheats.toggleCheats()
                switchName: "cheatsOn"
                on: cheats.on
            }
        }
        VtText {
            objectName: "cheatsStatus"
            visible: cheats.loaded
            width: page.column.width
            text: cheats.status
            style: T.bodyMedium
            color: VT.textDim
            wrapMode: Text.WordWrap
        }
        Row {
            visible: cheats.loaded
            spacing: 12
            PillButton {
                objectName: "cheatsDownload"
                visible: !cheats.haveDatabase
                primary: true
                icon: "download"
                title: cheats.busy ? "Downloading…" : "Download cheat lists"
                // Not disabled while busy (the model ignores a second press): a disabled button
                // drops the focus, and a failed download would leave it on Back.
                onActivated: cheats.download()
                // A download that worked hides the button: the focus goes on to Add cheat.
                onVisibleChanged: if (!visible && screen.downloadHeld) { screen.downloadHeld = false; addButton.forceActiveFocus() }
                onActiveFocusChanged: if (visible) screen.downloadHeld = activeFocus
            }
            PillButton {
                id: addButton
                objectName: "cheatsAdd"
                visible: cheats.canAdd
                primary: cheats.haveDatabase
                icon: "plus"
                title: "Add cheat"
                enabled: !cheats.busy
                onActivated: screen.add()
            }
            PillButton {
                objectName: "cheatsChoose"
                visible: cheats.haveDatabase
                icon: "list"
                title: "Choose another cheat file"
                enabled: !cheats.busy
                onActivated: screen.choose()
            }
            PillButton {
                objectName: "cheatsRemove"
                visible: cheats.haveDatabase && cheats.ownCheats
                icon: "delete"
                title: "Remove"
                enabled: !cheats.busy
                onActivated: screen.removeOwn()
            }
        }
        VtText {
            objectName: "cheatsEmpty"
            visible: text !== ""
            width: page.column.width
            text: cheats.emptyLine
            style: T.bodyMedium
            color: VT.textDim
            wrapMode: Text.WordWrap
        }
        // By count, so a new state keeps the rows (and the focus on one of them).
        Repeater {
            id: cheatRows
            model: cheats.rows.length
            Loader {
                required property int index
                readonly property var row: cheats.rows[index] || ({})
                width: page.column.width
                sourceComponent: row.type === "head" ? headRow : cheatRow
            }
        }
    }

    Component {
        id: headRow
        VtText { objectName: "group_" + (parent ? parent.row.title : ""); topPadding: 8; text: parent ? parent.row.title : ""; style: T.bold(T.titleSmall) }
    }
    Component {
        id: cheatRow
        Row {
            id: cheatLine
            property var row: parent ? parent.row : ({})
            spacing: 8
            function focusPart(part) {
                var target = part === "star" ? star : part === "edit" && pencil.visible ? pencil : switchRow
                target.forceActiveFocus()
            }
            // A row's command rebuilt the list, where the cheat may have moved to another group:
            // its new row takes the focus back, on the part that was pressed.
            readonly property bool followed: cheats.followIndex >= 0 && cheats.followIndex === cheatLine.row.index
            function takeFollow() {
                if (!cheatLine.followed) return
                cheatLine.focusPart(cheats.followPart)
                cheats.followTaken()
            }
            onFollowedChanged: if (followed) Qt.callLater(cheatLine.takeFollow)
            Component.onCompleted: if (followed) Qt.callLater(cheatLine.takeFollow)
            SettingSwitchRow {
                id: switchRow
                objectName: "cheatRow_" + cheatLine.row.index
                width: cheatLine.parent.width - 52 - (pencil.visible ? 52 : 0)
                title: cheatLine.row.text || ""
                subtitle: cheatLine.row.code || ""
                containerColor: VT.white(0.04)
                onActivated: cheats.toggle(cheatLine.row.index)
                switchName: "cheatOn"
                on: cheatLine.row.enabled === true
            }
            RoundIconButton {
                id: star
                objectName: "cheatStar_" + cheatLine.row.index
                anchors.verticalCenter: parent.verticalCenter
                icon: cheatLine.row.favorite ? "star" : "starOutline"
                label: cheatLine.row.favorite ? "Favourite" : "Not a favourite"
                onActivated: cheats.toggleFavorite(cheatLine.row.index)
            }
            RoundIconButton {
                id: pencil
                objectName: "cheatEdit_" + cheatLine.row.index
                visible: cheats.canAdd
                anchors.verticalCenter: parent.verticalCenter
                icon: "edit"
                label: "Change"
                onActivated: if (!cheats.busy) screen.edit(cheatLine.row.index)
            }
        }
    }

    Component {
        id: fileDialog
        VtDialog {
            id: files
            objectName: "cheatFileDialog"
            property var dialogHost
            readonly property var choices: cheats.choices
            dialogWidth: 620
            VtText { text: "Choose a cheat file"; style: T.bold(T.titleLarge) }
            VtText { width: parent.width; text: "The closest names in RetroArch's cheat lists. The one you pick replaces this game's cheats."; style: T.bodySmall; color: VT.textDim; wrapMode: Text.WordWrap }
            Flickable {
                visible: files.choices.length > 0
                width: parent.width
                height: Math.min(fileColumn.implicitHeight, Math.max(200, Math.min(560, screen.height - 260)))
                contentHeight: fileColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                readonly property real keepInViewMargin: 40
                Column {
                    id: fileColumn
                    width: parent.width
                    spacing: 2
                    Repeater {
                        model: files.choices
                        RetroPick {
                            required property string modelData
                            required property int index
                            objectName: "file_" + index
                            width: fileColumn.width
                            label: modelData
                            selected: modelData === cheats.file
                            autofocus: index === 0
                            onActivated: files.dialogHost.close(modelData)
                        }
                    }
                }
            }
            VtText { objectName: "noCheatFile"; visible: files.choices.length === 0; text: "No cheat file has a name close to this game's."; style: T.bodyMedium; color: VT.textDim }
            PillButton { objectName: "fileCancel"; anchors.right: parent.right; title: "Cancel"; autofocus: files.choices.length === 0; onActivated: files.dialogHost.close() }
        }
    }
    Component { id: editorDialog; CheatEditorDialog {} }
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
