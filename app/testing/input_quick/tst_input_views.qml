import QtQuick
import QtTest
import Vantrel

// Input's views driven by the keys alone: the on-screen keyboard, the profile menu and the
// overlays.
Item {
    id: top
    width: 1280
    height: 720

    TextInput { id: box; width: 200; height: 30; activeFocusOnTab: true }

    QtObject {
        id: host
        property int closed: 0
        function close() { closed++ }
    }

    Component { id: keyboardComponent; TextKeyboard { dialogHost: host } }
    Component { id: menuComponent; ProfileMenu { dialogHost: host } }
    Component { id: overlaysComponent; InputOverlays {} }

    TestCase {
        name: "InputViews"
        when: windowShown

        function init() { box.text = ""; host.closed = 0 }

        function test_keyboard_types_with_arrows_and_enter() {
            const keyboard = createTemporaryObject(keyboardComponent, top, { box: box })
            verify(keyboard)
            tryVerify(() => keyboard.Window.activeFocusItem && keyboard.Window.activeFocusItem.objectName === "key-q")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Return)
            compare(box.text, "qw")
            keyClick(Qt.Key_Up)
            compare(keyboard.Window.activeFocusItem.objectName, "key-2")
            keyClick(Qt.Key_Return)
            compare(box.text, "qw2")
            compare(host.closed, 0)
        }

        // A real keyboard while the keyboard dialog is open: its characters typed (a space as a
        // space, not a press of the focused key), Backspace deletes without closing, and Return
        // after typing is Done.
        function test_a_real_keyboard_types_deletes_and_is_done() {
            const keyboard = createTemporaryObject(keyboardComponent, top, { box: box })
            verify(keyboard)
            tryVerify(() => keyboard.Window.activeFocusItem && keyboard.Window.activeFocusItem.objectName === "key-q")
            keyClick("g"); keyClick(" "); keyClick("F"); keyClick("m")
            compare(box.text, "g Fm")
            compare(keyboard.Window.activeFocusItem.objectName, "key-q", "the focused key wasn't pressed")
            keyClick(Qt.Key_Backspace)
            compare(box.text, "g F")
            compare(host.closed, 0, "Backspace deletes, it doesn't close the keyboard")
            keyClick(Qt.Key_Return)
            compare(box.text, "g F", "Return after typing types no key")
            compare(host.closed, 1, "and is Done")
        }

        function test_profile_menu_focuses_settings_and_cancel_returns_to_the_list() {
            const menu = createTemporaryObject(menuComponent, top)
            verify(menu)
            const focused = () => menu.Window.activeFocusItem
            tryVerify(() => focused() && focused().label === "Settings")
            verify(focused().ringShown, "the ring shows on Settings")
            // Down past the party and exit rows, over the divider, to "Restart PC".
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(focused().label, "Restart PC")
            compare(focused().icon, "restart", "a restart icon, not play")
            keyClick(Qt.Key_Return)
            compare(ProfileMenuState.pending, "restart")
            compare(ProfileMenuState.title, "Restart this PC?")
            tryVerify(() => focused() && focused().title === "Restart")
            verify(focused().ringShown, "the ring shows on Restart")
            keyClick(Qt.Key_Right)
            compare(focused().title, "Cancel")
            keyClick(Qt.Key_Return)
            compare(ProfileMenuState.pending, "")
            tryVerify(() => focused() && focused().label === "Settings")
            compare(host.closed, 0, "Cancel keeps the menu open")
        }

        SignalSpy { id: joinSpy; target: InputDialogs; signalName: "joinPartyRequested" }

        function test_watch_party_row_closes_the_menu_and_asks_for_the_join_dialog() {
            const menu = createTemporaryObject(menuComponent, top)
            tryVerify(() => menu.Window.activeFocusItem && menu.Window.activeFocusItem.label === "Settings")
            keyClick(Qt.Key_Down)
            const row = menu.Window.activeFocusItem
            compare(row.label, "Join a watch party")
            joinSpy.clear()
            keyClick(Qt.Key_Return)
            compare(host.closed, 1, "the menu closes")
            compare(joinSpy.count, 1, "the join dialog is asked for")
        }

        function test_overlays_show_nothing_while_idle() {
            const overlays = createTemporaryObject(overlaysComponent, top)
            verify(overlays)
            compare(Updates.promptShown, false)
            compare(RemoteInput.noticeShown, false)
            compare(RemoteInput.padHints(RouteKind.main, "").length, 5)
        }
    }
}
