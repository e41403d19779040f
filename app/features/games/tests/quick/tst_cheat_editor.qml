import QtQuick
import QtTest
import Vantrel

// The cheat editor by keys: the kind detected from the opened code, a chip changing it and the
// amber warning, the code tidied into the answer, Delete when changing, Enabled when adding.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: editorWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property alias host: host
        VtDialogHost { id: host } } }
    Component { id: editor; CheatEditorDialog {} }

    TestCase {
        name: "CheatEditor"
        when: windowShown

        function focusedName(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.objectName !== "") return i.objectName
            return ""
        }
        function ringOn(w) {
            for (var i = w.activeFocusItem; i; i = i.parent)
                if (i.ringShown !== undefined) return i.ringShown
            return false
        }
        function pressUntil(w, key, name, most) {
            for (var n = 0; n < most && focusedName(w).indexOf(name) !== 0; ++n) {
                var before = w.activeFocusItem
                keyClick(key)
                for (var t = 0; t < 20 && w.activeFocusItem === before; ++t) wait(25)
            }
            return focusedName(w).indexOf(name) === 0
        }
        function show(props) {
            var w = createTemporaryObject(editorWindow, stage)
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000)
            var answer = { done: false, value: undefined }
            w.host.show(editor, props, function(v) { answer.done = true; answer.value = v })
            return { w: w, answer: answer }
        }

        function test_change_a_snes_code() {
            var s = show({ system: "snes", emulator: "Snes9x", editing: true, desc: "Lives", code: "7e0dbe09" })
            var w = s.w
            tryVerify(function() { return focusedName(w) === "cheatDesc" }, 3000, focusedName(w))
            var format = findChild(w.contentItem, "cheatFormat")
            tryVerify(function() { return format.text === "Format: 8 hex digits  ·  e.g. 7E0DBE09" })
            verify(findChild(w.contentItem, "cheatDelete").visible)
            verify(!findChild(w.contentItem, "cheatEnabled").visible)
            // The Game Genie chip: the opened code no longer fits, in amber, and can still be saved.
            verify(pressUntil(w, Qt.Key_Down, "cheatKind_", 2), focusedName(w))
            verify(pressUntil(w, Qt.Key_Left, "cheatKind_Game Genie", 2), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return format.text.indexOf("That doesn't look like a Game Genie code") === 0 })
            verify(Qt.colorEqual(format.color, VT.amber))
            verify(pressUntil(w, Qt.Key_Down, "cheatCancel", 4), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "cheatSave", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return s.answer.done })
            compare(s.answer.value.code, "7E0DBE09")
            compare(s.answer.value.desc, "Lives")
            compare(s.answer.value.remove, false)
        }

        // Done on a field's keyboard moves on, never saves the dialog: the description to the
        // chosen code type, the code to "Enabled". Back and Down from the description, and Up
        // from the code, land on the chosen type, not on the chip nearest by place.
        function test_fields_by_done_and_the_chosen_type() {
            var s = show({ system: "gb", emulator: "Gambatte" })
            var w = s.w
            tryVerify(function() { return focusedName(w) === "cheatDesc" })
            keyClick(Qt.Key_Escape) // out of the box, the dialog stays
            compare(focusedName(w), "cheatKind_Game Genie", "Back from the description")
            verify(ringOn(w), "the ring shows on the chosen type")
            verify(findChild(w.contentItem, "cheatEditorDialog") !== null)
            findChild(w.contentItem, "cheatDesc").input.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(focusedName(w), "cheatKind_Game Genie", "Down from the description")

            findChild(w.contentItem, "cheatDesc").input.forceActiveFocus()
            keyClick("w"); keyClick("e")
            keyClick(Qt.Key_Return)
            compare(focusedName(w), "cheatKind_Game Genie", "Done on the description")
            keyClick(Qt.Key_Down)
            compare(focusedName(w), "cheatCode")
            var code = "00a-17b-c49"
            for (var i = 0; i < code.length; ++i) keyClick(code[i])
            keyClick(Qt.Key_Return)
            compare(focusedName(w), "cheatEnabled", "Done on the code")
            verify(ringOn(w), "the ring shows on Enabled")
            verify(!s.answer.done, "nothing saved yet")
            keyClick(Qt.Key_Return)
            verify(pressUntil(w, Qt.Key_Down, "cheatCancel", 3), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "cheatSave", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return s.answer.done })
            compare(s.answer.value.desc, "we")
            compare(s.answer.value.code, "00A-17B-C49")
            compare(s.answer.value.enabled, true)

            // With another type chosen, Up from the code goes to it.
            var t = show({ system: "gb", emulator: "Gambatte", editing: true, desc: "Coins", code: "010FF0C0" })
            tryVerify(function() { return focusedName(t.w) === "cheatDesc" })
            findChild(t.w.contentItem, "cheatCode").input.forceActiveFocus()
            keyClick(Qt.Key_Up)
            compare(focusedName(t.w), "cheatKind_GameShark", "Up from the code")
            keyClick(Qt.Key_Up)
            compare(focusedName(t.w), "cheatDesc")
            keyClick(Qt.Key_Down)
            compare(focusedName(t.w), "cheatKind_GameShark", "Down from the description")
        }

        function test_add_and_delete() {
            var s = show({ system: "n64", emulator: "Mupen64Plus" })
            var w = s.w
            tryVerify(function() { return focusedName(w) === "cheatDesc" })
            verify(findChild(w.contentItem, "cheatKind_GameShark") === null, "one kind: no chips")
            verify(!findChild(w.contentItem, "cheatSave").enabled)
            verify(pressUntil(w, Qt.Key_Down, "cheatCode", 2), focusedName(w))
            keyClick("8"); keyClick("0"); keyClick("3"); keyClick("3"); keyClick("b"); keyClick("2")
            keyClick("1"); keyClick("e"); keyClick(Qt.Key_Space); keyClick("0"); keyClick("0"); keyClick("0"); keyClick("8")
            tryVerify(function() { return findChild(w.contentItem, "cheatSave").enabled })
            verify(pressUntil(w, Qt.Key_Down, "cheatEnabled", 3), focusedName(w))
            keyClick(Qt.Key_Return)
            verify(pressUntil(w, Qt.Key_Down, "cheatCancel", 3), focusedName(w))
            verify(pressUntil(w, Qt.Key_Right, "cheatSave", 1), focusedName(w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return s.answer.done })
            compare(s.answer.value.code, "8033B21E 0008")
            compare(s.answer.value.enabled, true)

            var d = show({ system: "nes", emulator: "Mesen", editing: true, code: "" })
            tryVerify(function() { return focusedName(d.w) === "cheatDesc" })
            verify(!findChild(d.w.contentItem, "cheatSave").enabled)
            verify(pressUntil(d.w, Qt.Key_Down, "cheatCancel", 6), focusedName(d.w))
            verify(pressUntil(d.w, Qt.Key_Left, "cheatDelete", 2), focusedName(d.w))
            keyClick(Qt.Key_Return)
            tryVerify(function() { return d.answer.done })
            compare(d.answer.value.remove, true)
        }
    }
}
