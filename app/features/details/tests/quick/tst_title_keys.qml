import QtQuick
import QtTest
import Vantrel

// The title screens driven by keys alone, through remote input as in the program: the title
// page, its episode dialog, the episode picker and the stream list. Each step checks where the
// focus is and that its ring shows.
TitleStage {
    id: stage

    Component { id: detailsScreen; DetailsScreen { width: 1280; height: 720 } }
    Component { id: streamsScreen; StreamsScreen { width: 1280; height: 720 } }

    function video(s, e) {
        return { id: "tt9:" + s + ":" + e, season: s, episode: e, title: "Chapter " + e,
                 overview: "The crew crosses the ice shelf.", thumbnail: "http://img/wide",
                 released: "2025-0" + s + "-1" + e }
    }
    function series() {
        var videos = []
        for (var e = 1; e <= 12; ++e) videos.push(video(1, e))
        videos.push(video(2, 1))
        videos.push(video(2, 2))
        return { id: "tt9", type: "series", name: "The Long Winter", background: "http://img/bg",
                 releaseInfo: "2024–", imdbRating: "8.1", runtime: "52 min", genres: ["Drama"],
                 description: "A research station is cut off for a winter.", videos: videos }
    }
    function entry(key) {
        return { key: key, name: "Peer " + key, addonName: "Peer", playable: true, description: "1080p" }
    }

    TestCase {
        name: "TitleKeys"
        when: windowShown

        // Whether item lies inside outer (or is it).
        function contains(outer, item) {
            for (var p = item; p; p = p.parent) if (p === outer) return true
            return false
        }

        function calls(name) { return stage.core(this, "fake.stats", {}).calls[name] || 0 }
        function focused() { return stage.Window.window.activeFocusItem }
        function ringShows() {
            var item = focused()
            if (!item || item.ringItem === undefined || !item.ringShown) return false
            if (!Qt.colorEqual(item.ringItem.border.color, item.ringColor)) return false
            for (var p = item.parent; p; p = p.parent) {
                if (!p.clip) continue
                var c = item.mapToItem(p, item.width / 2, item.height / 2)
                if (c.x < 0 || c.y < 0 || c.x > p.width || c.y > p.height) return false
            }
            var w = item.mapToItem(null, item.width / 2, item.height / 2)
            return w.x >= 0 && w.y >= 0 && w.x <= stage.width && w.y <= stage.height
        }
        function verifyRing(what) { tryVerify(ringShows, 1000, what + ": the ring shows") }
        function named(name) { return function() { var f = focused(); return f !== null && f.objectName === name } }
        function pressUntil(key, test, max, what) {
            for (var i = 0; i < max; ++i) {
                if (test()) return
                keyClick(key)
                wait(30)
            }
            verify(test(), what + " after " + max + " presses")
        }
        function episodeOf(item) {
            for (var p = item; p; p = p.parent) if (p.episode !== undefined) return p.episode
            return null
        }
        function openDetails() {
            stage.script(this, { [Cmd.meta_find]: { ok: true, v: series() }, [Cmd.runtime_minutes]: { ok: true, v: 52 },
                                 "ratings": { ok: true, v: [] } })
            stage.post(this, "progress", { all: [], continueWatching: [] })
            var s = createTemporaryObject(detailsScreen, stage, { route: Nav.route(RouteKind.details, { type: "series", id: "tt9" }) })
            s.forceActiveFocus()
            tryCompare(s.details, "loading", false)
            tryVerify(function() { return s.grid.count === 12 }, 3000)
            return s
        }

        // Play first with Back on screen, though the episodes came later; Down into the
        // episodes; Return opens the episode's dialog; after "Mark watched" and the progress
        // event that follows, the same episode keeps the focus and the page stays put.
        function test_title_page_by_keys() {
            var s = openDetails()
            tryVerify(named("mainButton"), 2000, "Play has the first focus")
            verifyRing("Play")
            var back = findChild(s.grid, "backButton")
            var top = back.mapToItem(s, 0, 0).y
            verify(top >= 0 && top + back.height <= s.height, "Back is on screen: " + top)

            pressUntil(Qt.Key_Down, named("episodeCard"), 6, "the episodes")
            verifyRing("first episode")
            keyClick(Qt.Key_Down)
            verify(named("episodeCard")())
            keyClick(Qt.Key_Right)
            var ep = episodeOf(focused())
            verify(ep && ep.id.indexOf("tt9:1:") === 0, "an episode of season 1")
            verifyRing("episode " + ep.id)
            var contentY = s.grid.contentY

            keyClick(Qt.Key_Return)
            tryCompare(s.dialogs.host, "count", 1, 2000, "Return opens the episode dialog")
            tryVerify(function() { return contains(s.dialogs.host, focused()) }, 2000, "the dialog has the focus")
            verifyRing("dialog option")
            pressUntil(Qt.Key_Down, named("option_watched"), 8, "Mark watched")
            verifyRing("Mark watched")
            var sent = calls(Cmd.progress_markWatched) + calls(Cmd.progress_save)
            keyClick(Qt.Key_Return)
            tryCompare(s.dialogs.host, "count", 0, 2000)
            stage.post(this, "progress", { all: [{ metaId: "tt9", videoId: ep.id, type: "series", positionMs: 3100000,
                                                   durationMs: 3100000, updated: 5, watched: true }],
                                           continueWatching: [] })
            wait(300)
            tryVerify(function() { var e = episodeOf(focused()); return e !== null && e.id === ep.id }, 2000,
                      "the same episode keeps the focus")
            verifyRing("the marked episode")
            compare(s.grid.contentY, contentY, "the page stays where it was")
        }

        // In the picker, Right reaches "Season 2" and Return chooses it: that chip keeps the
        // focus, now selected, over the second season's rows.
        function test_picker_by_keys() {
            var s = openDetails()
            stage.script(this, { [Cmd.series_meta]: { ok: true, v: series() } })
            var picker = s.dialogs.pickAndShow(s.details.item)
            tryCompare(picker.model, "state", "loaded")
            tryVerify(function() { return contains(s.dialogs.host, focused()) }, 2000)
            verifyRing("picker row")
            var chips = findChild(s.dialogs.host, "pickerChips")
            pressUntil(Qt.Key_Up, function() { return contains(chips, focused()) }, 8, "the season chips")
            pressUntil(Qt.Key_Right, function() { return focused().label === "Season 2" }, 4, "Season 2")
            var chip = focused()
            verify(!chip.selected)
            keyClick(Qt.Key_Return)
            var rows = findChild(s.dialogs.host, "pickerRows")
            tryVerify(function() { return rows.count === 2 }, 2000, "the second season's rows")
            wait(200)
            compare(s.dialogs.host.count, 1)
            verify(focused() === chip, "the chosen chip keeps the focus: " + focused())
            verify(chip.selected, "and shows it is chosen")
            verifyRing("Season 2")
            keyClick(Qt.Key_Left)
            compare(focused().label, "Season 1", "Left moves on from the same chip")
            s.dialogs.host.closeTop()
        }

        // The continue-watching dialog by keys: Resume has the first focus; Down reaches
        // "Choose other episode" and Return chains to the picker, whose episode row takes the
        // focus; Back closes it.
        function test_continue_dialog_by_keys() {
            var s = openDetails()
            stage.script(this, { [Cmd.series_meta]: { ok: true, v: series() } })
            s.dialogs.showContinue({ metaId: "tt9", videoId: "tt9:1:2", type: "series", positionMs: 900000,
                                     durationMs: 3100000, updated: 1, episodeLabel: "S1:E2", media: series() })
            tryVerify(named("option_play"), 2000, "Resume has the first focus")
            verifyRing("resume")
            pressUntil(Qt.Key_Down, named("option_other"), 4, "Choose other episode")
            verifyRing("choose other episode")
            keyClick(Qt.Key_Return)
            var rows = null
            tryVerify(function() { rows = findChild(s.dialogs.host, "pickerRows"); return rows !== null }, 3000,
                      "the picker opens")
            tryVerify(function() { return contains(rows, focused()) && focused().objectName === "pickerRow" }, 3000,
                      "an episode row of the picker has the focus: " + focused())
            verifyRing("picker row")
            keyClick(Qt.Key_Escape)
            tryCompare(s.dialogs.host, "count", 0, 2000, "Back closes the picker")
        }

        // The best pick first; Down, Down reaches the second stream row; Return plays it.
        function test_stream_list_by_keys() {
            var best = entry("0#9")
            best.best = true
            best.traits = { qualityLabel: "1080p" }
            var view = { searching: 0, anime: false, best: best, lastUsed: null, english: [],
                         groups: [{ addonName: "Peer", total: 3, streams: [entry("0#0"), entry("0#1"), entry("0#2")] }] }
            stage.script(this, { [Cmd.streams_play]: { ok: true, v: { ok: false, message: "No player here." } } },
                         { [Cmd.streams_open]: [stage.event("streams", { token: "__TOKEN__", view: view })] })
            var route = Nav.route(RouteKind.streams, { meta: { id: "tt1", type: "movie", name: "Northern Lights" }, videoId: "tt1", episodeLabel: "", note: "", runtime: 112 })
            var s = createTemporaryObject(streamsScreen, stage, { route: route })
            s.forceActiveFocus()
            tryVerify(function() { return s.list.count >= 3 }, 3000)
            tryVerify(named("cardSurface"), 2000, "the best pick has the first focus")
            verifyRing("best pick")
            keyClick(Qt.Key_Down)
            verify(named("streamRow")(), "Down reaches the first row")
            verifyRing("first row")
            keyClick(Qt.Key_Down)
            verify(named("streamRow")())
            verifyRing("second row")
            var row = focused()
            compare(row.parent.name, "Peer 0#1", "the second row")
            var before = calls(Cmd.streams_play)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return calls(Cmd.streams_play) === before + 1 }, 3000, "Return plays the focused row")
        }

        // No best pick yet: the page opens on Back, and the rows arriving later take that first
        // focus on their first playable row. A best pick arriving before any key takes it in
        // turn; once a key has moved the focus, later streams leave it where it is.
        function test_stream_list_without_a_best_pick() {
            function view(best, addons) {
                var unplayable = entry("0#8")
                unplayable.playable = false
                var groups = []
                for (var i = 0; i < addons; ++i)
                    groups.push({ addonName: "Peer" + i, total: 3,
                                  streams: i === 0 ? [unplayable, entry(i + "#0"), entry(i + "#1")]
                                                   : [entry(i + "#0"), entry(i + "#1"), entry(i + "#2")] })
                return { searching: 1, anime: false, best: best, lastUsed: null, english: [], groups: groups }
            }
            function rowName() { var f = focused(); return f && f.objectName === "streamRow" ? f.parent.name : "" }
            stage.script(this, {}, { [Cmd.streams_open]: [stage.event("streams", { token: "__TOKEN__", view: view(null, 0) })] })
            var route = Nav.route(RouteKind.streams, { meta: { id: "tt1", type: "movie", name: "Northern Lights" }, videoId: "tt1", episodeLabel: "", note: "", runtime: 112 })
            var s = createTemporaryObject(streamsScreen, stage, { route: route })
            s.forceActiveFocus()
            tryVerify(named("backButton"), 2000, "Back while nothing else is there")

            stage.post(this, "streams", { token: s.streams.token, view: view(null, 1) })
            tryVerify(function() { return rowName() === "Peer 0#0" }, 2000, "the first row that plays takes the first focus")
            verifyRing("first row")

            var best = entry("1#9")
            best.best = true
            stage.post(this, "streams", { token: s.streams.token, view: view(best, 2) })
            tryVerify(named("cardSurface"), 2000, "the best pick takes the first focus")
            verifyRing("best pick")

            pressUntil(Qt.Key_Down, function() { return rowName() === "Peer 0#1" }, 4, "the second row")
            stage.post(this, "streams", { token: s.streams.token, view: view(best, 3) })
            wait(300)
            compare(rowName(), "Peer 0#1", "the rows the user moved to keep the focus")
            verifyRing("second row")
        }
    }
}
