import QtQuick
import QtTest
import Vantrel

TitleStage {
    id: stage

    Component { id: screen; StreamsScreen { width: 1280; height: 720 } }

    function entry(key, extra) {
        var e = { key: key, name: "Peer " + key + "\n1080p WEB", addonName: "Peer", playable: true,
                  description: "Film.2024.1080p.WEB-DL.x264  ·  2.1 GB" }
        for (var k in extra) e[k] = extra[k]
        return e
    }
    function fullView() {
        return {
            searching: 1, anime: false,
            best: entry("0#0", { best: true, overSizeCap: false,
                                 traits: { qualityLabel: "1080p", sizeLabel: "2.1 GB", hdr: true, english: true },
                                 debrid: { cached: true, provider: "Real-Debrid", providerShort: "RD" } }),
            lastUsed: entry("0#1", { lastUsed: true, exact: true, sameVideo: true, at: Date.now() - 20 * 60000,
                                     traits: { qualityLabel: "720p", sizeLabel: "900 MB" } }),
            english: [entry("0#0", { best: true, debrid: { cached: true, providerShort: "RD" } }), entry("0#1", { lastUsed: true })],
            groups: [
                { addonName: "Peer", total: 4, streams: [entry("0#2"),
                    entry("0#3", { playable: false, torrent: true, debrid: { cached: false } })] },
                { addonName: "Slow addon", loading: true, streams: [] },
                { addonName: "Broken addon", error: true, streams: [] }
            ]
        }
    }

    TestCase {
        name: "StreamsScreen"
        when: windowShown

        function open(view, note) {
            var replies = {}
            var after = { [Cmd.streams_open]: view ? [stage.event("streams", { token: "__TOKEN__", view: view })] : [] }
            stage.script(this, replies, after)
            var route = Nav.route(RouteKind.streams, { meta: { id: "tt1", type: "movie", name: "Northern Lights", background: "http://img/bg" }, videoId: "tt1", episodeLabel: "", note: note || "", runtime: 112 })
            return createTemporaryObject(screen, stage, { route: route })
        }

        function test_before_the_first_view() {
            var s = open(null)
            compare(s.streams.best.message, "Finding the best source…")
            stage.shoot(this, "streams-searching")
        }

        function test_full_view() {
            var s = open(fullView(), "Couldn't reach your addons. Try Play manually.")
            tryCompare(s.streams, "noAddons", false)
            tryVerify(function() { return s.streams.best.playable === true }, 3000)
            verify(s.list.count >= 8)
            stage.shoot(this, "streams-list")
        }

        function test_a_focused_row() {
            var s = open(fullView())
            tryVerify(function() { return findChild(s.list, "streamRow") !== null }, 3000)
            var row = findChild(s.list, "streamRow")
            row.forceActiveFocus()
            verify(row.active)
            stage.shoot(this, "streams-focused-row")
        }

        function test_no_addons() {
            var s = open({ noAddons: true, searching: 0, groups: [] })
            tryCompare(s.streams, "noAddons", true)
            verify(findChild(s.list, "noAddonsText").visible)
            verify(!findChild(s.list, "bestCard").visible)
            stage.shoot(this, "streams-no-addons")
        }

        function test_a_play_failure_shows_in_the_notice_box() {
            stage.script(this, { [Cmd.streams_play]: { ok: true, v: { ok: false, message: "That source is no longer available." } } })
            var s = open(fullView())
            tryVerify(function() { return s.streams.best.playable === true }, 3000)
            var card = findChild(findChild(s.list, "bestCard"), "cardSurface")
            mouseClick(card)
            tryCompare(s.streams, "noticeText", "That source is no longer available.")
            compare(s.streams.busy, false)
            stage.shoot(this, "streams-error")
        }
    }
}
