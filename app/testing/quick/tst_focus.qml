import QtQuick
import QtTest
import Vantrel

// Arrow keys, through remote input as in the program, move focus between the controls of one
// page, skip disabled ones and stay inside the page's boundary; a text box is left at its
// edges. Hover lights a control only while the mouse is really in use.
Item {
    id: top
    width: 900
    height: 600

    FocusScope {
        id: page
        property bool focusBoundary: true
        width: 600
        height: 600
        focus: true
        Row {
            id: row1
            y: 20
            x: 20
            spacing: 20
            PillButton { id: a; title: "A" }
            PillButton { id: b; title: "B" }
            PillButton { id: c; title: "C" }
        }
        Row {
            id: row2
            y: 100
            x: 20
            spacing: 20
            ChipButton { id: d; label: "D"; width: 200 }
            ChipButton { id: e; label: "E"; enabled: false }
            ChipButton { id: f; label: "F" }
        }
        FocusScope {
            y: 180
            x: 20
            width: 400
            height: 200
            Column {
                spacing: 12
                SettingRow { id: g; title: "G"; width: 400 }
                VtTextField { id: field; label: "Name"; width: 400 }
            }
        }
    }
    FocusScope {
        id: other
        property bool focusBoundary: true
        x: 650
        width: 200
        height: 600
        PillButton { id: outside; y: 20; title: "Outside" }
    }

    TestCase {
        name: "Focus"
        when: windowShown

        function init() { a.forceActiveFocus(); compare(a.activeFocus, true) }

        function test_moves_right_and_left_in_a_row() {
            keyClick(Qt.Key_Right); verify(b.activeFocus)
            keyClick(Qt.Key_Right); verify(c.activeFocus)
            keyClick(Qt.Key_Left); verify(b.activeFocus)
            c.forceActiveFocus()
            keyClick(Qt.Key_Right)
            verify(!outside.activeFocus, "the page's boundary keeps focus off the other page")
        }

        function test_moves_down_into_the_overlapping_control_and_skips_disabled() {
            keyClick(Qt.Key_Down); verify(d.activeFocus)
            keyClick(Qt.Key_Right); verify(f.activeFocus, "the disabled chip is skipped")
            keyClick(Qt.Key_Down); verify(g.activeFocus, "crosses into a nested scope")
            keyClick(Qt.Key_Down); verify(field.input.activeFocus)
            keyClick(Qt.Key_Up); verify(g.activeFocus)
            keyClick(Qt.Key_Up); verify(d.activeFocus || f.activeFocus)
        }

        function test_nearest_without_moving() {
            compare(FocusNav.nearest(a, FocusNav.Right), b)
            compare(FocusNav.nearest(a, FocusNav.Up), null)
            verify(a.activeFocus)
            verify(FocusNav.nearest(outside, FocusNav.Left) === null)
        }

        function test_text_field_leaves_at_its_edges() {
            field.input.forceActiveFocus()
            field.text = "ab"
            field.input.cursorPosition = 2
            keyClick(Qt.Key_Left); verify(field.input.activeFocus); compare(field.input.cursorPosition, 1)
            keyClick(Qt.Key_Right); verify(field.input.activeFocus); compare(field.input.cursorPosition, 2)
            keyClick(Qt.Key_Up); verify(g.activeFocus)
            field.input.forceActiveFocus()
            field.input.cursorPosition = 0
            keyClick(Qt.Key_Right); verify(field.input.activeFocus); compare(field.input.cursorPosition, 1)
            keyClick(Qt.Key_Down); verify(field.input.activeFocus, "nothing below: the box keeps it")
            keyClick(Qt.Key_Up); verify(g.activeFocus, "Up leaves wherever the caret is")
        }

        // The program's wheel path (Shell.wheelTick) and a remote in use both keep hover dark;
        // the field's hover border follows the same rule.
        function test_hover_paints_only_while_the_mouse_is_in_use() {
            outside.forceActiveFocus()
            mouseMove(top, top.width - 5, top.height - 5)
            mouseMove(b, b.width / 2, b.height / 2)
            tryVerify(() => b.hovered)
            verify(b.active, "hover lights the button")
            Shell.wheelTick()
            verify(InputMode.wheelActive)
            verify(!b.active, "no hover while the wheel scrolls")
            tryVerify(() => !InputMode.wheelActive, 1000)
            verify(b.active)

            mouseMove(field, 20, field.height - 5)
            tryVerify(() => field.hovered)
            CoreBridge.call("fake.post", { texts: [JSON.stringify({ t: "e", n: "remoteActivity", v: {} })] }, () => {})
            tryVerify(() => RemoteInput.remoteInUse && InputMode.remoteInUse)
            verify(!field.hovered, "the remote drives: the left-over hover is hidden")
            mouseMove(field, 22, field.height - 5)
            mouseMove(field, 80, field.height - 5)
            tryVerify(() => !InputMode.remoteInUse, 1000, "a real mouse move brings hover back")
            verify(field.hovered)
        }
    }
}
