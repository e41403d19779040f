import QtQuick
import QtTest
import Vantrel

// The outside-player picker and screen against the fake core: the picker's options, focus and
// keys; the screen's states as "external" events bring them, its buttons reached with the
// remote's arrows, the failure's focus, the refresh rate on leaving; names and failures drawn
// as plain text; PNGs under build/test-screens/.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: screenWindow; Window { id: win; width: 1280; height: 720; visible: true; color: VT.bg
        property alias loader: loader
        property alias dialogs: dialogs
        property Component content
        Loader { id: loader; anchors.fill: parent; focus: true; sourceComponent: win.content }
        VtDialogHost { id: dialogs } } }
    Component { id: blank; FocusScope { focus: true } }
    Component { id: pickerDialog; ExternalPlayerPicker {} }
    property var route: null
    Component { id: externalScreen; ExternalPlayerScreen { route: stage.route } }

    TestCase {
        name: "External"
        when: windowShown

        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function post(name, value) {
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] })
        }
        function calls(name) { return core("fake.stats", {}).calls[name] || 0 }
        function launchAnswers(reply) { core("fake.script", { replies: { [Cmd.external_launch]: reply } }) }
        function shoot(window, name, settle) {
            wait(settle || 400)
            grabImage(window.contentItem).save(screensDir + "/" + name + ".png")
        }
        function open(component) {
            var w = createTemporaryObject(screenWindow, stage, { content: component })
            waitForRendering(w.contentItem)
            w.requestActivate()
            tryVerify(function() { return w.active }, 2000, "the window takes the keys")
            return w
        }
        function focusedName(w) { return w.activeFocusItem ? w.activeFocusItem.objectName : "" }
        function ringShows(w) {
            var item = w.activeFocusItem
            return item && item.ringItem !== undefined && item.ringShown
        }
        function find(parent, name) {
            if (!parent) return null
            if (parent.objectName === name) return parent
            var kids = parent.children
            for (var i = 0; i < kids.length; ++i) {
                var found = find(kids[i], name)
                if (found) return found
            }
            return null
        }
        function event(token, running, tracks, positionMs, durationMs, playing) {
            post("external", { token: token, running: running, tracks: tracks, positionMs: positionMs,
                               durationMs: durationMs, playing: playing })
        }

        function test_picker() {
            var w = open(blank)
            var chosen = { done: false, id: undefined }
            var players = [ { id: "vlc", name: "VLC", path: "/usr/bin/vlc", tracks: true },
                            { id: "custom", name: "My <b>Player</b>", path: "/opt/My <b>Player</b>", tracks: false } ]
            w.dialogs.show(pickerDialog, { players: players }, function(id) { chosen.done = true; chosen.id = id })
            tryVerify(function() { return focusedName(w) === "externalPlayer0" }, 3000, "the first player focused")
            verify(ringShows(w), "the ring shows on it")
            compare(w.activeFocusItem.title, "VLC")
            compare(w.activeFocusItem.subtitle, "Keeps your progress")
            var second = find(w.dialogs, "externalPlayer1")
            compare(second.title, "My <b>Player</b>")
            compare(second.subtitle, "Doesn't report progress back")
            verify(!find(w.dialogs, "externalNone").visible)
            shoot(w, "external-picker")
            keyClick(Qt.Key_Down)
            compare(focusedName(w), "externalPlayer1")
            keyClick(Qt.Key_Down)
            compare(focusedName(w), "externalCancel")
            keyClick(Qt.Key_Up)
            compare(focusedName(w), "externalPlayer1")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return chosen.done })
            compare(chosen.id, "custom")
            compare(w.dialogs.count, 0)

            // No player: the sentence, and Cancel answers nothing.
            chosen.done = false
            w.dialogs.show(pickerDialog, { players: [] }, function(id) { chosen.done = true; chosen.id = id })
            tryVerify(function() { var s = find(w.dialogs, "externalNone"); return s && s.visible })
            compare(find(w.dialogs, "externalNone").text,
                    "No VLC, mpv or MPC-HC was found on this PC. Install one, or pick any player program in Settings \u203A Player.")
            tryVerify(function() { return focusedName(w) === "externalCancel" }, 3000)
            shoot(w, "external-picker-none")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return chosen.done })
            compare(chosen.id, null)
        }

        function test_screen_following_a_player() {
            launchAnswers({ ok: true, v: null })
            stage.route = externalRoutes.make("mpv", "Heat <b>1995</b>", "tt0113277:1:2", "S1 E2", 90000)
            var before = calls(Cmd.external_launch)
            var w = open(externalScreen)
            var screen = w.loader.item
            tryVerify(function() { return calls(Cmd.external_launch) === before + 1 })
            compare(find(screen, "externalEyebrow").text, "Playing in mpv")
            compare(find(screen, "externalTitle").text, "Heat <b>1995</b>")
            compare(find(screen, "externalTitle").textFormat, Text.PlainText)
            compare(find(screen, "externalEpisode").text, "S1 E2")
            tryVerify(function() { return focusedName(w) === "externalBack" }, 3000, "Back has the focus")
            verify(ringShows(w))
            var token = screen.model.token
            event(token, true, true, 0, 0, true)
            tryCompare(find(screen, "externalStatus"), "text", "Starting\u2026")
            verify(!find(screen, "externalMarkWatched").visible, "a reporting player offers no Mark as watched")
            shoot(w, "external-starting")
            event(token, true, true, 754600, 5400000, true)
            tryCompare(find(screen, "externalStatus"), "text", "Playing  \u00B7  12:34 of 1:30:00")
            verify(find(screen, "externalBar").visible)
            shoot(w, "external-playing")
            event(token, true, true, 760000, 5400000, false)
            tryCompare(find(screen, "externalStatus"), "text", "Paused  \u00B7  12:40 of 1:30:00")

            // The arrows reach Play in Vantrel and come back.
            keyClick(Qt.Key_Left)
            compare(focusedName(w), "externalPlayHere")
            verify(ringShows(w))
            keyClick(Qt.Key_Right)
            compare(focusedName(w), "externalBack")

            // Leaving the screen leaves the program running and puts the refresh rate back.
            var rates = calls(Cmd.display_restoreRate)
            var closes = calls(Cmd.external_close)
            w.loader.active = false
            tryVerify(function() { return calls(Cmd.display_restoreRate) === rates + 1 })
            compare(calls(Cmd.external_close), closes)
        }

        function test_screen_of_a_player_that_does_not_report() {
            launchAnswers({ ok: true, v: null })
            stage.route = externalRoutes.make("custom", "Heat", "tt0113277", "", -1)
            var w = open(externalScreen)
            var screen = w.loader.item
            tryCompare(find(screen, "externalStatus"), "text",
                       "your player doesn't tell Vantrel where you are, so mark it watched when you're done.")
            verify(find(screen, "externalMarkWatched").visible)
            verify(!find(screen, "externalBar").visible)
            tryVerify(function() { return focusedName(w) === "externalBack" }, 3000)
            shoot(w, "external-custom")
            keyClick(Qt.Key_Left)
            compare(focusedName(w), "externalMarkWatched")
            var marks = calls(Cmd.progress_markWatched)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.progress_markWatched) === marks + 1 })
            keyClick(Qt.Key_Left)
            compare(focusedName(w), "externalPlayHere")
        }

        function test_screen_after_a_failed_launch() {
            launchAnswers({ ok: false, e: "/opt/<b>player</b> wasn't found" })
            stage.route = externalRoutes.make("vlc", "Heat", "tt0113277", "", -1)
            var w = open(externalScreen)
            var screen = w.loader.item
            tryCompare(find(screen, "externalEyebrow"), "text", "Couldn't open VLC")
            compare(find(screen, "externalStatus").text, "/opt/<b>player</b> wasn't found")
            compare(find(screen, "externalStatus").textFormat, Text.PlainText)
            verify(!find(screen, "externalMarkWatched").visible)
            tryVerify(function() { return focusedName(w) === "externalPlayHere" }, 3000, "Play in Vantrel focused")
            verify(find(screen, "externalPlayHere").primary)
            shoot(w, "external-failed")
            keyClick(Qt.Key_Right)
            compare(focusedName(w), "externalBack")
        }
    }
}
