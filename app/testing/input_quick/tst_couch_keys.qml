import QtQuick
import QtTest
import Vantrel

// CouchKeys by real keys through remote input: Escape and the remote's Back reach the newest
// screen's Back handler that shows, one that doesn't accept passes Back on, a hidden or ended
// screen is never asked; the remote commands go to the screen model's own table; the arrows
// still move the focus.
Item {
    id: top
    width: 600
    height: 300

    Component {
        id: screenComponent
        FocusScope {
            id: screen
            property var log: []
            property bool takes: true
            property alias first: first
            property alias second: second
            width: 600
            height: 300
            CouchKeys.back.onActivated: {
                screen.log.push("back")
                CouchKeys.back.accepted = screen.takes
            }
            CouchKeys.remote.target: keyTable
            Row {
                spacing: 20
                PillButton { id: first; title: "First" }
                PillButton { id: second; title: "Second" }
            }
        }
    }

    TestCase {
        name: "CouchKeys"
        when: windowShown

        function open() {
            var s = createTemporaryObject(screenComponent, top)
            s.first.forceActiveFocus()
            return s
        }

        function test_back_reaches_the_newest_screen_that_shows() {
            var older = open()
            var newer = open()
            keyClick(Qt.Key_Escape)
            compare(newer.log, ["back"])
            compare(older.log, [])
            keyClick(Qt.Key_Back)
            compare(newer.log, ["back", "back"], "the remote's Back key too")
            newer.takes = false
            keyClick(Qt.Key_Escape)
            compare(newer.log, ["back", "back", "back"])
            compare(older.log, ["back"], "a handler that doesn't accept passes Back on")
            newer.visible = false
            older.first.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(newer.log.length, 3, "a hidden screen is never asked")
            compare(older.log, ["back", "back"])
            older.CouchKeys.back.enabled = false
            newer.visible = true
            newer.takes = true
            newer.first.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(older.log.length, 2, "nor a disabled handler")
            newer.destroy()
            tryVerify(function() { return newer === null || newer.log === undefined }, 2000)
            older.CouchKeys.back.enabled = true
            older.first.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(older.log.length, 3, "an ended screen's handler is gone")
        }

        function test_remote_commands_go_to_the_models_table() {
            var s = open()
            keyTable.clear()
            keyClick(Qt.Key_Search)
            compare(keyTable.log, ["search"])
            // Next: no other case of this run sends it, so no later one takes its own for a twin.
            keyClick(Qt.Key_MediaNext)
            compare(keyTable.log, ["search"], "a command the table has no row for is not the screen's")
            s.visible = false
            keyClick(Qt.Key_Search)
            compare(keyTable.log.length, 1, "a hidden screen takes no command")
            compare(Nav.tab, AppTab.search, "it went to the interface-wide action")
            Nav.reset(AppTab.home)
            s.visible = true
            s.first.forceActiveFocus()
            keyClick(Qt.Key_Right)
            verify(s.second.activeFocus, "the arrows still move the focus")
            verify(s.second.ringShown)
        }
    }
}
