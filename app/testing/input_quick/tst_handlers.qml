import QtQuick
import QtTest
import Vantrel

// What a screen registers from QML: remote-command handlers (asked newest first, removed when
// the screen ends) and back interceptors (removed the same way).
Item {
    id: top
    width: 400
    height: 300

    TestCase {
        name: "ScreenHandlers"
        when: windowShown

        function test_remote_handlers_newest_first_until_removed() {
            var asked = []
            var older = RemoteInput.addHandler(function(name) { asked.push("older " + name); return true })
            var newer = RemoteInput.addHandler(function(name) {
                asked.push("newer " + name)
                return name === "playPause"
            })
            RemoteInput.runByName("playPause", "media")
            compare(asked, ["newer playPause"])
            RemoteInput.runByName("stop", "media")
            compare(asked, ["newer playPause", "newer stop", "older stop"])
            compare(RemoteInput.lastCommandLabel, "Stop")

            RemoteInput.removeHandler(newer)
            asked = []
            RemoteInput.runByName("playPause", "media")
            compare(asked, ["older playPause"])
            RemoteInput.removeHandler(older)
            asked = []
            RemoteInput.runByName("playPause", "media")
            compare(asked, [])
        }

        function test_a_throwing_handler_fails_the_run_without_ending_it() {
            var id = RemoteInput.addHandler(function(name) { throw new Error("player gone") })
            ignoreWarning(new RegExp("playPause \\(media\\) FAILED: player gone @ .*tst_handlers\\.qml"))
            RemoteInput.runByName("playPause", "media")
            RemoteInput.removeHandler(id)
        }

        function test_back_interceptors_are_removed_by_their_id() {
            var taken = 0
            var id = Shell.addBackInterceptor(function() { taken++; return true })
            Shell.goBack()
            compare(taken, 1)
            Shell.removeBackInterceptor(id)
            Shell.goBack()
            compare(taken, 1, "a removed interceptor is never asked again")
        }
    }
}
