import QtQuick
import QtTest
import Vantrel

// The folder picker by keys through remote input, as a feature opens it: it opens in the
// folder asked for over a screen with a dialog of its own; Down and OK enter a folder, Back
// comes up a level with the focus on the folder left, the confirm row answers the folder
// shown; Back at the start leaves without an answer; no key reaches the screen or the dialog
// behind; the focus goes back to the control that opened it.
Item {
    id: top
    width: 1280
    height: 720

    // A screen with its own Back handler and keys, and a dialog open over it (the ROM folders
    // dialog's place), whose button opens the picker.
    FocusScope {
        id: screen
        anchors.fill: parent
        property var log: []
        CouchKeys.back.onActivated: screen.log.push("back")
        Keys.onPressed: (event) => screen.log.push("key " + event.key)
        PillButton { id: behind; title: "Behind" }
        QtObject { id: owner }
        VtDialogHost {
            id: host
            readonly property QtObject popup: QtObject { function close() { host.closeTop() } }
            onCountChanged: count > 0 ? Shell.addPopup(popup) : Shell.removePopup(popup)
        }
    }
    Component {
        id: opener
        VtDialog {
            property alias button: choose
            PillButton { id: choose; title: "Add folder"; autofocus: true }
        }
    }

    TestCase {
        name: "FolderPicker"
        when: windowShown

        property var answers: []
        property Item dialog: null

        function init() {
            answers = []
            screen.log = []
            dialog = host.show(opener, {})
            tryVerify(function() { return dialog.button.activeFocus })
        }
        function cleanup() {
            while (host.open) host.closeTop()
        }
        function open(start) {
            folderPicking.open(owner, "Choose ROM folder", "Use this folder", start,
                               function(folder) { answers.push(folder) })
            var picker = findChild(top, "folderPicker")
            verify(picker !== null, "the picker opens over the window")
            return picker
        }
        function focusedName() {
            var item = top.Window.window.activeFocusItem
            while (item && item.objectName === "") item = item.parent
            return item ? item.objectName : ""
        }
        function waitFocus(name) {
            tryVerify(function() { return focusedName() === name }, 3000, "focus on " + name + ", not " + focusedName())
            var item = top.Window.window.activeFocusItem
            while (item && item.objectName !== name) item = item.parent
            tryVerify(function() { return item.ringShown }, 2000, name + " shows its ring")
        }
        function press(key, name) {
            keyClick(key)
            waitFocus(name)
        }
        function gone() {
            tryVerify(function() { return findChild(top, "folderPicker") === null }, 3000, "the picker goes")
        }

        function test_in_and_out_by_keys_and_the_answer_reaches_the_caller() {
            var picker = open(pickerRoot)
            compare(picker.currentFolder.toString(), "file://" + pickerRoot)
            compare(findChild(picker, "folderPickerPath").text, pickerRoot)
            waitFocus("folder:Alpha")
            verify(findChild(picker, "folder:.hidden") === null, "hidden folders stay out")
            press(Qt.Key_Down, "folder:beta")
            press(Qt.Key_Up, "folder:Alpha")
            press(Qt.Key_Return, "folder:Inner")
            compare(findChild(picker, "folderPickerPath").text, pickerRoot + "/Alpha")
            press(Qt.Key_Escape, "folder:Alpha")
            compare(findChild(picker, "folderPickerPath").text, pickerRoot, "Back comes up a level")
            press(Qt.Key_Return, "folder:Inner")
            press(Qt.Key_Up, "up:Up one level")
            press(Qt.Key_Up, "use:Use this folder")
            keyClick(Qt.Key_Return)
            gone()
            compare(answers, [pickerRoot + "/Alpha"])
            tryVerify(function() { return dialog.button.activeFocus }, 2000, "the focus goes back to the opener")
            verify(host.open, "the dialog behind stays")
            compare(screen.log, [])
        }

        function test_back_at_the_start_leaves_without_an_answer() {
            var picker = open(pickerRoot + "/Alpha")
            waitFocus("folder:Inner")
            press(Qt.Key_Up, "up:Up one level")
            press(Qt.Key_Return, "folder:Alpha")
            compare(findChild(picker, "folderPickerPath").text, pickerRoot)
            press(Qt.Key_Escape, "folder:Inner")
            compare(findChild(picker, "folderPickerPath").text, pickerRoot + "/Alpha", "Back goes back the way the user came")
            keyClick(Qt.Key_Escape)
            gone()
            compare(answers, [null])
            verify(host.open, "Back left the picker only, not the dialog behind it")
            tryVerify(function() { return dialog.button.activeFocus })
            compare(screen.log, [])
        }

        function test_no_key_reaches_the_screen_behind() {
            var picker = open(pickerRoot)
            waitFocus("folder:Alpha")
            // Typed letters, the remote's Back and commands, the arrows at the list's ends.
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Search)
            RemoteInput.runByName("home", "remote")
            compare(Nav.tab, AppTab.home)
            RemoteInput.runByName("settings", "repeat")
            compare(Nav.tab, AppTab.home, "no tab opens behind the picker")
            press(Qt.Key_Up, "up:Up one level")
            press(Qt.Key_Up, "use:Use this folder")
            press(Qt.Key_Up, "use:Use this folder")
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Right)
            waitFocus("use:Use this folder")
            compare(screen.log, [])
            verify(host.open && findChild(top, "folderPicker") !== null)
            compare(answers, [])
            // With the picker gone, the keys are the screen's again.
            picker.reject()
            gone()
            compare(answers, [null])
            keyClick(Qt.Key_A)
            compare(screen.log, ["key " + Qt.Key_A])
        }

        function test_an_empty_folder_and_the_start_folder_asked_for() {
            var picker = open(pickerRoot + "/empty")
            waitFocus("use:Use this folder")
            compare(findChild(picker, "folderPickerNote").text, "No folders in here.")
            keyClick(Qt.Key_Return)
            gone()
            compare(answers, [pickerRoot + "/empty"])
            picker = open(pickerRoot + "/gone/with/it")
            compare(findChild(picker, "folderPickerPath").text, pickerRoot, "a folder that went opens where it was")
            picker.reject()
            gone()
        }
    }
}
