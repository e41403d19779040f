import QtQuick
import QtTest
import Vantrel

// Play on the title page while the core waits for a torrent nobody shares: the button tells the
// peers found and how to cancel; Back, pressed through remote input, closes the core's play of
// that token and leaves the page as it was, Play focused.
TitleStage {
    id: stage

    Component { id: detailsScreen; DetailsScreen { width: 1280; height: 720 } }

    TestCase {
        name: "PlayStop"
        when: windowShown

        function focused() { return stage.Window.window.activeFocusItem }
        function named(name) { return function() { var f = focused(); return f !== null && f.objectName === name } }
        function ringShows() {
            var item = focused()
            return item !== null && item.ringItem !== undefined && item.ringShown
                && Qt.colorEqual(item.ringItem.border.color, item.ringColor)
        }
        function calls(name) { return stage.core(this, "fake.stats", {}).calls[name] || 0 }

        // As the fake answers an unscripted call, for the files that come after this one.
        function cleanup() {
            stage.script(this, { [Cmd.play_best]: { ok: false, e: "unknown method play.best" } },
                         { [Cmd.play_best]: [], [Cmd.streams_close]: [] })
        }

        function test_back_stops_the_torrent_wait() {
            var connecting = "Connecting to the torrent… 2 peers found"
            stage.script(this, {
                [Cmd.meta_find]: { ok: true, v: { id: "tt5", type: "movie", name: "The Long Way", releaseInfo: "2019" } },
                [Cmd.runtime_minutes]: { ok: true, v: 112 },
                "ratings": { ok: true, v: [] },
                [Cmd.downloads_local]: { ok: true, v: null },
                [Cmd.play_best]: []
            }, {
                [Cmd.play_best]: [stage.event("playStatus", { token: "__TOKEN__", text: "Connecting to the torrent…" }),
                              stage.event("playStatus", { token: "__TOKEN__", text: connecting }),
                              stage.event("testPlay", { token: "__TOKEN__" })],
                [Cmd.streams_close]: [stage.event("testClosed", { token: "__TOKEN__" })]
            })
            stage.post(this, "progress", { all: [], continueWatching: [] })
            var route = Nav.route(RouteKind.details, { type: "movie", id: "tt5" })
            Nav.push(route)
            var s = createTemporaryObject(detailsScreen, stage, { route: route })
            s.forceActiveFocus()
            tryCompare(s.details, "loading", false)
            tryVerify(named("mainButton"), 2000, "Play has the focus")
            var play = focused()
            compare(play.title, "Play")
            var hint = findChild(s.grid, "backToCancel")
            verify(!hint.visible)

            keyClick(Qt.Key_Return)
            tryCompare(play, "title", connecting, 3000, "the button tells the peers found")
            verify(s.details.busy)
            verify(hint.visible, "Back to cancel shows")
            compare(hint.text, "Back to cancel")
            var closes = calls(Cmd.streams_close)

            keyClick(Qt.Key_Escape)
            compare(calls(Cmd.streams_close), closes + 1, "Back closes the play")
            tryVerify(function() { var c = CoreBridge.lastValue("testClosed"); return c !== undefined && c.token !== undefined }, 2000)
            compare(CoreBridge.lastValue("testClosed").token, CoreBridge.lastValue("testPlay").token,
                    "the close names the play's token")
            verify(!s.details.busy)
            compare(play.title, "Play")
            verify(!hint.visible)
            compare(Nav.top, route, "the page stays")
            verify(named("mainButton")(), "Play keeps the focus: " + focused())
            tryVerify(ringShows, 1000, "the ring shows on Play")

            // A second Back, with nothing to stop, leaves the page.
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return Nav.top !== route }, 1000, "Back leaves the page")
            compare(calls(Cmd.streams_close), closes + 1)
        }
    }
}
